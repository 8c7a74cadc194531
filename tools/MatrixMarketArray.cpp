// Dense Matrix Market arrays: right-hand sides read, solutions written.

#include "MatrixMarket.h"

#include "MatrixMarketScanner.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr long long ProgressEvery = 1 << 16;

MatrixMarketStatus CheckArrayHeader(const MatrixMarketHeader& header)
{
    if (header.format != "array") {
        return Unsuitable("the format is '" + header.format + "'; a right-hand side needs 'array'", 1);
    }
    if (header.field != "real" && header.field != "integer") {
        return Unsuitable("the field is '" + header.field + "'; expected 'real' or 'integer'", 1);
    }
    if (header.symmetry != "general") {
        return Unsuitable("the symmetry is '" + header.symmetry + "'; an array needs 'general'", 1);
    }
    return {};
}

MatrixMarketStatus ReadArraySize(MatrixMarketScanner& scanner, long long& rows, long long& columns)
{
    // Every value takes at least two characters: a size beyond what the text
    // can hold is refused before anything is allocated for it.
    const long long valueLimit = static_cast<long long>(scanner.Size()) / 2 + 1;
    const long long sizeLine = scanner.Line();
    if (!scanner.Integer(rows) || rows < 0) {
        return scanner.Malformed("the number of rows");
    }
    if (!scanner.Integer(columns) || columns < 0) {
        return scanner.Malformed("the number of columns");
    }
    if (!scanner.EndOfLine()) {
        return scanner.Malformed("end of the size line");
    }
    if (rows < 1 || rows > INT_MAX || columns < 1 || columns > INT_MAX) {
        return Unsuitable("the array is " + std::to_string(rows) + " x " + std::to_string(columns) +
                              "; expected at least one row and one column, each count below 2^31",
                          sizeLine);
    }
    if (rows * columns > valueLimit) {
        MatrixMarketStatus status;
        status.problem = MatrixMarketProblem::Malformed;
        status.line = sizeLine;
        status.expected = "a size whose values fit in the file (at most " + std::to_string(valueLimit) + ")";
        status.found = std::to_string(rows) + " x " + std::to_string(columns);
        return status;
    }
    return {};
}

// Reads the values, one per line, column after column.
MatrixMarketStatus ReadArrayValues(MatrixMarketScanner& scanner, bool integer, DenseColumns& array,
                                   ProgressLine& progress)
{
    const long long count = static_cast<long long>(array.rows) * array.columns;
    for (long long index = 0; index < count; ++index) {
        if (index % ProgressEvery == 0) {
            progress.Update("parsing", static_cast<long long>(scanner.Offset()));
        }
        if (!scanner.NextContentLine()) {
            return scanner.Malformed("value " + std::to_string(index + 1) + " of " + std::to_string(count));
        }
        double value = 0.0;
        if (integer) {
            long long whole = 0;
            if (!scanner.Integer(whole)) {
                return scanner.Malformed("an integer value");
            }
            value = static_cast<double>(whole);
        } else if (!scanner.Real(value)) {
            return scanner.Malformed("a finite real value");
        }
        if (!scanner.EndOfLine()) {
            return scanner.Malformed("end of line after one value");
        }
        array.values[static_cast<std::size_t>(index)] = value;
    }
    if (scanner.NextContentLine()) {
        std::string_view token;
        scanner.Token(token);
        return scanner.Malformed("end of file after " + std::to_string(count) + " values");
    }
    return {};
}

MatrixMarketStatus ParseArray(std::string_view text, DenseColumns& array, ProgressLine& progress)
{
    array = DenseColumns();
    MatrixMarketScanner scanner(text);
    MatrixMarketHeader header;
    MatrixMarketStatus status = ReadHeader(scanner, header);
    if (!status.Ok()) {
        return status;
    }
    status = CheckArrayHeader(header);
    if (!status.Ok()) {
        return status;
    }
    long long rows = 0;
    long long columns = 0;
    status = ReadArraySize(scanner, rows, columns);
    if (!status.Ok()) {
        return status;
    }
    try {
        array.rows = static_cast<int>(rows);
        array.columns = static_cast<int>(columns);
        array.values.assign(static_cast<std::size_t>(rows * columns), 0.0);
        status = ReadArrayValues(scanner, header.field == "integer", array, progress);
    } catch (const std::bad_alloc&) {
        status = OutOfMemory("the array does not fit in memory");
    }
    if (!status.Ok()) {
        array = DenseColumns();
    }
    return status;
}

}  // namespace

MatrixMarketStatus ReadMatrixMarketArray(const std::string& path, DenseColumns& array,
                                         const MatrixMarketReadOptions& options)
{
    ProgressLine progress = ProgressFor(path, options);
    std::string text;
    MatrixMarketStatus status = LoadFile(path, text, progress);
    if (status.Ok()) {
        status = ParseArray(text, array, progress);
    }
    progress.Finish();
    return status;
}

MatrixMarketStatus ParseMatrixMarketArray(std::string_view text, DenseColumns& array)
{
    ProgressLine silent(nullptr, std::string(), 0);
    return ParseArray(text, array, silent);
}

std::string FormatMatrixMarketArray(const DenseColumns& array)
{
    std::string text = "%%MatrixMarket matrix array real general\n";
    text += std::to_string(array.rows) + " " + std::to_string(array.columns) + "\n";
    text.reserve(text.size() + array.values.size() * 25);
    // The shortest text that reads back to the same double.
    char number[32];
    for (double value : array.values) {
        const auto [end, error] = std::to_chars(number, number + sizeof number, value);
        (void)error;  // 32 characters hold every double
        text.append(number, end);
        text += '\n';
    }
    return text;
}

MatrixMarketStatus WriteMatrixMarketArray(const std::string& path, const DenseColumns& array)
{
    MatrixMarketStatus status;
    std::string text;
    try {
        text = FormatMatrixMarketArray(array);
    } catch (const std::bad_alloc&) {
        status.problem = MatrixMarketProblem::OutOfMemory;
        status.reason = "the array does not fit in memory";
        return status;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        status.problem = MatrixMarketProblem::Unreadable;
        status.reason = std::string("cannot create: ") + std::strerror(errno);
        return status;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        status.problem = MatrixMarketProblem::Unreadable;
        status.reason = std::string("cannot write: ") + std::strerror(written ? errno : writeError);
    }
    return status;
}
