// Writes the fuzzer's seed corpus: the leading blocks of the test matrices
// (a leading block of an SPD matrix is SPD) in several call patterns, and the
// small malformed cases the solver must refuse or survive, one file each.
//
//   MakeSeedCorpus <data folder> <corpus folder>

#include "FuzzCase.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace fuzzcase;

// The map's key order matters: it runs column by column with rows ascending, and as row <= column
// the diagonal comes last in its column, which is where Refused demands it.
struct Pattern {
    int n = 0;
    std::map<std::pair<int, int>, double> upper;  // (column, row), row <= column, 1-based
};

// Reads a symmetric Matrix Market file and keeps the leading order x order block.
bool ReadLeadingBlock(const std::string& path, int order, Pattern& m)
{
    std::ifstream in(path);
    std::string line;
    bool pattern = false;
    // Stops on the first line that is not a comment, which holds the sizes. A file that cannot be
    // opened leaves line empty, so the parse below fails and the result is false.
    while (std::getline(in, line) && line[0] == '%') {
        pattern = pattern || line.find("pattern") != std::string::npos;
    }
    int rows = 0, columns = 0, entries = 0;
    if (!(std::istringstream(line) >> rows >> columns >> entries)) return false;
    m.n = std::min(rows, order);
    for (int e = 0; e < entries && std::getline(in, line); ++e) {
        std::istringstream fields(line);
        int i = 0, j = 0;
        double v = 1.0;
        fields >> i >> j;
        // Pattern files carry no third field, so their entries keep 1.0.
        if (!pattern) fields >> v;
        if (i > m.n || j > m.n) continue;
        // Folds either triangle onto the upper one: entries (5, 2) and (2, 5) both land in column
        // 5, row 2, and the later one wins.
        m.upper[{std::max(i, j), std::min(i, j)}] = v;
    }
    // emplace leaves diagonals already read alone and adds 1.0 only where one is absent, so no
    // column is empty or ends off the diagonal.
    for (int j = 1; j <= m.n; ++j) m.upper.emplace(std::make_pair(j, j), 1.0);
    return true;
}

// The case for a well-formed matrix: Raw keeps the file's values, Dominant
// gives every off-diagonal entry -1 and lets the fuzzer's diagonal rule
// make the matrix positive definite.
Encoded CaseOf(const Pattern& m, ValueMode mode, std::uint8_t flags, std::uint8_t rhsFlags, std::uint8_t fault)
{
    Encoded c;
    c.flags = flags;
    c.order = m.n;
    c.valueCode = static_cast<std::uint8_t>(mode);
    c.columns.resize(m.n);
    for (const auto& [position, value] : m.upper) {
        c.columns[position.first - 1].push_back(static_cast<std::int16_t>(position.second));
        c.values.push_back(value);
        // 0xf8 is -8 as a signed byte, hence -1.0. The diagonal's 16 adds 1 in Dominant,
        // multiplies the row sum by 0.125 in Scaled and is 2.0 in Special.
        c.valueCodes.push_back(mode == ValueMode::Raw ? 0 : position.first == position.second ? 16 : 0xf8);
    }
    c.rhsFlags = rhsFlags;
    // Must agree with RhsCount in FuzzCase.cpp, otherwise Decode takes the fault byte from the
    // wrong place.
    const int count = (rhsFlags & 7) + 1;
    c.rhs.assign(count, std::vector<double>(m.n));
    for (int r = 0; r < count; ++r) {
        // Yields quarters from -2 to 2, which the one-byte code holds exactly: i = 1, r = 0 gives
        // (7 - 8) / 4 = -0.25.
        for (int i = 0; i < m.n; ++i) c.rhs[r][i] = ((i * 7 + r * 3) % 17 - 8) / 4.0;
    }
    c.faultCode = fault;
    return c;
}

Pattern Small(int n, std::vector<std::pair<int, int>> entries)
{
    Pattern m;
    m.n = n;
    for (auto [column, row] : entries) m.upper[{column, row}] = 1.0;
    return m;
}

bool Write(const std::string& folder, const std::string& name, const Encoded& c)
{
    const std::vector<std::uint8_t> bytes = Encode(c);
    std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write, and its result counts
    // because buffered bytes may fail to reach the disk only at that point.
    return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <data folder> <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string data = argv[1];
    const std::string corpus = argv[2];
    bool ok = true;

    struct Source {
        const char* file;
        int order;
        ValueMode mode;
    };
    // Orders stay within MaxOrder, since Decode would reduce a larger one modulo 501 and misread
    // the rest.
    const Source sources[] = {
        {"bcsstk01.mtx", 48, ValueMode::Raw},     {"494_bus.mtx", 494, ValueMode::Raw},
        {"bcsstk13.mtx", 120, ValueMode::Raw},    {"dwt_992.mtx", 250, ValueMode::Dominant},
        {"jagmesh7.mtx", 300, ValueMode::Dominant}, {"494_bus.mtx", 60, ValueMode::Scaled},
    };
    struct Calls {
        const char* suffix;
        std::uint8_t flags, rhsFlags, fault;
    };
    // As fault bytes, 1 | 2 fails a release during Solve with k = 0, and 5 << 2 refuses an
    // allocation during Factorize with k = 5. The low three bits of rhsFlags are a count less one,
    // so 2 means three vectors.
    const Calls calls[] = {
        {"plain", 0, 0, 0},
        {"copies-twice", CopyObjects | FactorTwice, 2 | RepeatVector, 0},
        {"prefactor-refusals", Prefactor, 3 | ShortLength | NullEntry, 0},
        {"solve-faults", 0, 1 | LongLength, 1 | 2},
        {"factor-fault", 0, 0, 5 << 2},
    };
    for (const Source& s : sources) {
        Pattern m;
        if (!ReadLeadingBlock(data + "/" + s.file, s.order, m)) {
            std::fprintf(stderr, "cannot read %s\n", s.file);
            return 1;
        }
        for (const Calls& p : calls) {
            // Order and mode are in the name because one matrix is used twice:
            // 494_bus.mtx-494-2-plain and 494_bus.mtx-60-3-plain would otherwise overwrite each
            // other.
            const std::string name = std::string(s.file) + "-" + std::to_string(m.n) + "-" +
                                     std::to_string(static_cast<int>(s.mode)) + "-" + p.suffix;
            ok = ok && Write(corpus, name, CaseOf(m, s.mode, p.flags, p.rhsFlags, p.fault));
        }
    }

    // Small cases, well-formed and not: (column, row) pairs of the upper triangle.
    const Pattern full3 = Small(3, {{1, 1}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {3, 3}});
    const Pattern tridiagonal4 = Small(4, {{1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}, {4, 3}, {4, 4}});
    ok = ok && Write(corpus, "one", CaseOf(Small(1, {{1, 1}}), ValueMode::Dominant, Prefactor, 0, 0));
    ok = ok && Write(corpus, "diagonal3", CaseOf(Small(3, {{1, 1}, {2, 2}, {3, 3}}), ValueMode::Special, 0, 1, 0));
    ok = ok && Write(corpus, "full3", CaseOf(full3, ValueMode::Dominant, FactorTwice, 0, 0));
    // Off-diagonals are -1 while Scaled makes the first two diagonals 0.125 and 0.25, so this
    // matrix is not positive definite.
    ok = ok && Write(corpus, "tridiagonal4", CaseOf(tridiagonal4, ValueMode::Scaled, CopyObjects, 1, 0));

    // Variants of the full 3 x 3 matrix: column index -> its new rows.
    using Replaced = std::map<int, std::vector<std::int16_t>>;
    // Keys are zero-based while the rows stay 1-based. valueCodes is left as it was; Encode hands
    // the codes out from the front for however many entries the new columns hold.
    auto variant = [&](const char* name, const Replaced& replaced) {
        Encoded c = CaseOf(full3, ValueMode::Dominant, Prefactor, 0, 0);
        for (const auto& [column, rows] : replaced) c.columns[column] = rows;
        return Write(corpus, name, c);
    };
    // Interpret accepts the first three variants, gives LoadFails for early-diagonal and refuses
    // the others.
    ok = ok && variant("unsorted-rows", Replaced{{2, {2, 1, 3}}});
    ok = ok && variant("duplicate", Replaced{{2, {1, 1, 3}}});
    ok = ok && variant("lower-entry", Replaced{{1, {1, 3, 2}}, {2, {1, 3}}});
    ok = ok && variant("early-diagonal", Replaced{{2, {3, 1, 3}}});
    ok = ok && variant("row-past-n", Replaced{{2, {1, 2, 4}}});
    ok = ok && variant("row-zero", Replaced{{2, {0, 2, 3}}});
    ok = ok && variant("missing-diagonal", Replaced{{2, {1, 2}}});
    ok = ok && variant("empty-column", Replaced{{1, {}}});

    // Unedited, its colptr is 0, 1, 3, 5, 7 with nnz 7. The object is reused, so each case has to
    // undo the change made for the one before.
    Encoded edited = CaseOf(tridiagonal4, ValueMode::Dominant, Prefactor, 0, 0);
    edited.edits = {{2, -2}};  // decreasing column pointers
    ok = ok && Write(corpus, "decreasing-colptr", edited);
    edited.edits = {{0, 1}};  // colptr[0] = 1
    ok = ok && Write(corpus, "colptr0", edited);
    edited.edits = {{4, INT16_MAX}};
    ok = ok && Write(corpus, "colptr-huge", edited);
    edited.edits = {};
    // nnz becomes 9 against colptr[4] = 7, with two padded entries after the last column.
    edited.nnzDelta = 2;  // nnz past colptr[n]
    ok = ok && Write(corpus, "nnz-long", edited);
    edited.nnzDelta = -1;
    ok = ok && Write(corpus, "nnz-short", edited);
    edited.nnzDelta = 0;
    // The assignment also drops Prefactor. n = 4 is even, so n is passed as -4 and nnz stays 7.
    edited.flags = NonPositiveSize;
    ok = ok && Write(corpus, "n-negative", edited);
    // Bits 2-3 of valueCode are 0 here, which selects colptr.
    edited.flags = NullArgument;
    ok = ok && Write(corpus, "null-colptr", edited);

    Encoded special = CaseOf(full3, ValueMode::Special, 0, 0, 0);
    // Codes follow storage order, as (row, column): (1,1), (1,2), (2,2), (1,3), (2,3), (3,3); 64
    // is 8.0. Setting the codes is enough, because Encode ignores values in this mode.
    special.valueCodes = {0x80, 0, 64, 0x7f, 0, 64};  // NaN on a diagonal, +Inf off it
    ok = ok && Write(corpus, "nan-inf", special);
    Encoded indefinite = CaseOf(full3, ValueMode::Special, 0, 0, 0);
    // Diagonals are 1 and off-diagonals 2, so the leading 2 x 2 determinant is 1 - 4 = -3.
    indefinite.valueCodes = {8, 16, 8, 16, 16, 8};
    ok = ok && Write(corpus, "indefinite", indefinite);

    if (!ok) {
        std::fprintf(stderr, "cannot write the corpus into %s\n", corpus.c_str());
        return 1;
    }
    return 0;
}
