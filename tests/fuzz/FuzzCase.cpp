/*
 * Turns arbitrary fuzzer bytes into a bounded matrix case and back, and expands such a case into
 * the arrays a solver call receives. Decode and Encode walk the same field order, so a change to
 * one needs the matching change in the other, or later fields shift. Decode reduces sizes by
 * modulo instead of rejecting input; even an empty input gives a case, of order 0 with one empty
 * right-hand side. BuildArguments pads or cuts the arrays, edits the pointers and sets diagonals
 * through Interpret. It applies the size and null flags last, because Interpret refuses arguments
 * that carry them.
 */
#include "FuzzCase.h"

#include "FuzzOracle.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace fuzzcase {

namespace {

// Little-endian reader that yields zeros once the input is used up.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The index moves only while bytes remain, so data_ is not touched when size_ is 0 and reads
    // past the end keep giving 0.
    std::uint8_t U8() { return position_ < size_ ? data_[position_++] : 0; }
    std::uint16_t U16()
    {
        // The low byte is read in its own statement because the operands of | have no fixed
        // evaluation order; hex bytes 34 12 give 0x1234.
        const std::uint16_t low = U8();
        return static_cast<std::uint16_t>(low | (U8() << 8));
    }
    std::int8_t I8() { return static_cast<std::int8_t>(U8()); }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    double F64()
    {
        std::uint64_t bits = 0;
        for (int byte = 0; byte < 8; ++byte) {
            // Widened before the shift: U8 promotes to int, which is too narrow for shifts up to
            // 56.
            bits |= static_cast<std::uint64_t>(U8()) << (8 * byte);
        }
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

class ByteWriter {
public:
    void U8(std::uint8_t v) { bytes.push_back(v); }
    void U16(std::uint16_t v)
    {
        U8(static_cast<std::uint8_t>(v & 0xff));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void F64(double value)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int byte = 0; byte < 8; ++byte) {
            U8(static_cast<std::uint8_t>(bits >> (8 * byte)));
        }
    }
    std::vector<std::uint8_t> bytes;
};

double SpecialValue(std::int8_t code)
{
    // Codes near the ends of the range stand for extremes; the rest, -125 to 122, map to eighths
    // from -15.625 to 15.25.
    switch (code) {
    case -128: return std::numeric_limits<double>::quiet_NaN();
    case 127: return std::numeric_limits<double>::infinity();
    case -127: return -std::numeric_limits<double>::infinity();
    case 126: return 1e300;
    case -126: return -1e300;
    case 125: return 1e-300;
    case 124: return -0.0;
    case 123: return std::numeric_limits<double>::denorm_min();
    default: return code / 8.0;
    }
}

double RhsValue(std::int8_t code)
{
    if (code == -128) return std::numeric_limits<double>::quiet_NaN();
    if (code == 127) return std::numeric_limits<double>::infinity();
    return code / 4.0;
}

int RhsCount(std::uint8_t rhsFlags) { return (rhsFlags & 7) + 1; }

}  // namespace

Encoded Decode(const std::uint8_t* data, std::size_t size)
{
    ByteReader in(data, size);
    Encoded c;
    c.flags = in.U8();
    c.order = in.U16() % (MaxOrder + 1);
    c.valueCode = in.U8();
    c.nnzDelta = in.I8();
    // The remainder keeps the count in 0 to 8, so a byte of 9 reads as no edits.
    const int editCount = in.U8() % (MaxPointerEdits + 1);
    for (int e = 0; e < editCount; ++e) {
        PointerEdit edit;
        edit.index = in.U16();
        edit.delta = in.I16();
        c.edits.push_back(edit);
    }
    // All columns precede the values in the input, so the number of value records is known only
    // after the last column is read.
    std::size_t stored = 0;
    c.columns.resize(c.order);
    for (std::vector<std::int16_t>& column : c.columns) {
        const int count = in.U8();
        for (int k = 0; k < count; ++k) {
            column.push_back(in.I16());
        }
        stored += column.size();
    }
    for (std::size_t p = 0; p < stored; ++p) {
        if (c.Mode() == ValueMode::Raw) {
            c.values.push_back(in.F64());
            // The placeholder keeps valueCodes the same length as values.
            c.valueCodes.push_back(0);
        } else {
            const std::uint8_t code = in.U8();
            c.valueCodes.push_back(code);
            const std::int8_t signedCode = static_cast<std::int8_t>(code);
            c.values.push_back(c.Mode() == ValueMode::Special ? SpecialValue(signedCode) : signedCode / 8.0);
        }
    }
    c.rhsFlags = in.U8();
    c.rhs.assign(RhsCount(c.rhsFlags), std::vector<double>(c.order));
    for (std::vector<double>& vector : c.rhs) {
        for (double& v : vector) {
            v = RhsValue(in.I8());
        }
    }
    c.faultCode = in.U8();
    return c;
}

// Expects order at most MaxOrder, at most MaxPointerEdits edits, at most 255 rows per column
// (counts are cast to one byte), and rhs holding RhsCount(rhsFlags) vectors of order values.
// Otherwise Decode would read a different layout.
std::vector<std::uint8_t> Encode(const Encoded& c)
{
    ByteWriter out;
    out.U8(c.flags);
    out.U16(static_cast<std::uint16_t>(c.order));
    out.U8(c.valueCode);
    out.U8(static_cast<std::uint8_t>(c.nnzDelta));
    out.U8(static_cast<std::uint8_t>(c.edits.size()));
    for (const PointerEdit& edit : c.edits) {
        out.U16(edit.index);
        out.U16(static_cast<std::uint16_t>(edit.delta));
    }
    for (const std::vector<std::int16_t>& column : c.columns) {
        out.U8(static_cast<std::uint8_t>(column.size()));
        for (std::int16_t row : column) {
            out.U16(static_cast<std::uint16_t>(row));
        }
    }
    std::size_t stored = 0;
    for (const std::vector<std::int16_t>& column : c.columns) stored += column.size();
    // The count comes from the columns, not the value arrays, because Decode derives it that way.
    // Columns may have been replaced after the values were filled: surplus codes are dropped and
    // absent ones become 0.
    for (std::size_t p = 0; p < stored; ++p) {
        if (c.Mode() == ValueMode::Raw) {
            out.F64(p < c.values.size() ? c.values[p] : 1.0);
        } else {
            out.U8(p < c.valueCodes.size() ? c.valueCodes[p] : 0);
        }
    }
    out.U8(c.rhsFlags);
    for (const std::vector<double>& vector : c.rhs) {
        for (double v : vector) {
            // Inverse of RhsValue for quarters in range: -0.25 becomes -1, stored as byte 0xff.
            out.U8(static_cast<std::uint8_t>(static_cast<std::int8_t>(v * 4.0)));
        }
    }
    out.U8(c.faultCode);
    return out.bytes;
}

Arguments BuildArguments(const Encoded& c)
{
    Arguments a;
    const int n = c.order;
    a.colptr.push_back(0);
    for (const std::vector<std::int16_t>& column : c.columns) {
        for (std::int16_t row : column) {
            a.rowind.push_back(row);
        }
        a.colptr.push_back(static_cast<int>(a.rowind.size()));
    }
    a.values = c.values;

    // nnz passed with arrays of exactly that many entries: extra entries
    // (row 1, value 1) lie past colptr[n], a cut leaves colptr[n] beyond them.
    const int nnz = static_cast<int>(a.rowind.size()) + c.nnzDelta;
    // Keeps the resize below from getting a negative size: 3 stored entries with delta -5 give 1,
    // not -2. A negative nnz comes only from NonPositiveSize further down.
    a.nnz = nnz < 1 ? 1 : nnz;
    a.rowind.resize(a.nnz, 1);
    a.values.resize(a.nnz, 1.0);

    for (const PointerEdit& edit : c.edits) {
        // Edits apply in order and may hit the same pointer again; with n = 4, index 7 selects
        // colptr[2].
        int& pointer = a.colptr[edit.index % (n + 1)];
        if (edit.delta == INT16_MIN) {
            pointer = INT_MIN;
        } else if (edit.delta == INT16_MAX) {
            // Saturates instead of overflowing a signed int, as when an earlier edit left INT_MAX
            // and this one adds 1.
            pointer = INT_MAX;
        } else if ((edit.delta > 0 && pointer > INT_MAX - edit.delta) ||
                   (edit.delta < 0 && pointer < INT_MIN - edit.delta)) {
            pointer = edit.delta > 0 ? INT_MAX : INT_MIN;
        } else {
            pointer += edit.delta;
        }
    }

    // Positive definite modes: the diagonal entry of each column (its last
    // entry, when that lies in its own row) is set from the absolute sum of
    // the row's off-diagonal entries as the solver should read them.
    if ((c.Mode() == ValueMode::Dominant || c.Mode() == ValueMode::Scaled) && n > 0) {
        a.n = n;
        const Interpretation view = Interpret(a);
        // Any verdict but Refused means the pointers increase and stay within nnz, so last is a
        // valid index. The view is a snapshot and its sums skip the diagonal, so writes to
        // a.values do not disturb later rows.
        if (view.verdict != Verdict::Refused) {
            for (int j = 0; j < n; ++j) {
                const int last = a.colptr[j + 1] - 1;
                const double rowSum = view.OffDiagonalAbsSum(j);
                // A positive nnzDelta with an edited colptr[n] can put last among the padded
                // entries, which have no code.
                const std::uint8_t code = last < static_cast<int>(c.valueCodes.size()) ? c.valueCodes[last] : 0;
                // For a row sum of 2 and code 16, Dominant gives 2 + 1 + 1 = 4 and Scaled gives 2
                // * 0.125 = 0.25. The code is read unsigned here, unlike for off-diagonal entries.
                a.values[last] =
                    c.Mode() == ValueMode::Dominant ? rowSum + 1.0 + code / 16.0 : rowSum * (code / 128.0);
            }
        }
    }

    a.n = n;
    // The arrays keep their lengths; only the number passed changes, and n = 0 stays 0.
    if (c.flags & NonPositiveSize) {
        if (n % 2 == 0) {
            a.n = -n;
        } else {
            a.nnz = -a.nnz;
        }
    }
    if (c.flags & NullArgument) {
        // Two bits choose among three arguments, so both 0 and 1 mean colptr.
        const int which = (c.valueCode >> 2) & 3;
        a.nullColptr = which <= 1;
        a.nullRowind = which == 2;
        a.nullValues = which == 3;
    }
    return a;
}

}  // namespace fuzzcase
