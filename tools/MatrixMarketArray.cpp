// Dense Matrix Market arrays: right-hand sides read, solutions written.

#include "MatrixMarket.h"

#include "MatrixMarketScanner.h"

#include "Wording.h"

#include <cerrno>
#include <cstdio>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace {

MatrixMarketStatus CheckArrayHeader(const MatrixMarketHeader& header)
{
    if (header.format != "array" && header.format != "coordinate") {
        return Unsuitable("the format is " + QuoteClip(header.format) +
                              "; a right-hand side needs 'array' or 'coordinate'",
                          1);
    }
    if (header.field != "real" && header.field != "integer") {
        return Unsuitable("the field is " + QuoteClip(header.field) + "; expected 'real' or 'integer'", 1);
    }
    if (header.symmetry != "general") {
        return Unsuitable("the symmetry is " + QuoteClip(header.symmetry) + "; a right-hand side needs 'general'",
                          1);
    }
    return {};
}

// Reads "rows columns" (and "entries" for a coordinate file) and checks them
// against what a dense block of right-hand sides can be: at least one row
// and one column, as many rows and columns as expected, at most 2^31 - 1
// values in all, no more entries than places.
MatrixMarketStatus ReadArraySize(MatrixMarketScanner& scanner, bool coordinate, const MatrixMarketReadOptions& options,
                                 long long& rows, long long& columns, long long& entries)
{
    const long long sizeLine = scanner.Line();
    if (!scanner.Integer(rows) || rows < 0) {
        return scanner.Malformed("the number of rows");
    }
    if (!scanner.Integer(columns) || columns < 0) {
        return scanner.Malformed("the number of columns");
    }
    if (coordinate && (!scanner.Integer(entries) || entries < 0)) {
        return scanner.Malformed("the number of entries");
    }
    if (!scanner.EndOfLine()) {
        return scanner.Malformed("end of the size line");
    }
    const std::string shape = std::to_string(rows) + " x " + std::to_string(columns);
    if (rows < 1 || columns < 1) {
        return Unsuitable("the array is " + shape + "; expected at least one row and one column", sizeLine);
    }
    if (options.arrayRows > 0 && rows != options.arrayRows) {
        return Unsuitable("the array is " + shape + "; expected " + CountOf(options.arrayRows, "row", "rows") +
                              ", the order of the matrix",
                          sizeLine);
    }
    if (options.arrayColumns > 0 && columns != options.arrayColumns) {
        return Unsuitable("the array is " + shape + "; expected " + CountOf(options.arrayColumns, "column", "columns"),
                          sizeLine);
    }
    if (rows > INT_MAX / columns) {
        return Unsuitable("the array is " + shape + ", more than the 2^31-1 values one solve can take", sizeLine);
    }
    return {};
}

// Reads the value of one entry, `integer` or real.
bool ReadValue(MatrixMarketScanner& scanner, bool integer, double& value)
{
    return integer ? scanner.IntegerValue(value) : scanner.Real(value);
}

// Must be called right after the failed read, since the range flag belongs to the last number
// read. The token 1e999 gives "a finite real value within the range of a double", while "abc"
// gives the text without the range.
std::string ValueExpected(const MatrixMarketScanner& scanner, bool integer)
{
    return std::string(integer ? "an integer value" : "a finite real value") +
           (scanner.OutOfRange() ? " within the range of a double" : "");
}

// Reads the values of an `array` file, one per line, column after column;
// the array grows with the values read.
MatrixMarketStatus ReadArrayValues(MatrixMarketScanner& scanner, bool integer, long long count,
                                   std::vector<double>& values)
{
    // Blank lines and comments between the values are skipped and not counted. With 2 rows, the
    // values 1 2 3 4 fill the first column with 1 2 and the second with 3 4.
    for (long long index = 0; index < count; ++index) {
        if (!scanner.NextContentLine()) {
            return scanner.Malformed("value " + std::to_string(index + 1) + " of " + std::to_string(count));
        }
        double value = 0.0;
        if (!ReadValue(scanner, integer, value)) {
            return scanner.Malformed(ValueExpected(scanner, integer));
        }
        if (!scanner.EndOfLine()) {
            return scanner.Malformed("end of line after one value");
        }
        values.push_back(value);
    }
    if (scanner.NextContentLine()) {
        std::string_view token;
        // NextContentLine has cleared the last token. Reading one here lets Malformed quote the
        // surplus text; without it the message would take the first character for a control
        // character.
        scanner.Token(token);
        return scanner.Malformed("end of file after " + CountOf(count, "value", "values"));
    }
    // NextContentLine returns false at a true end, after a read error and at the limit of bytes
    // alike; only SourceStatus tells these apart.
    return scanner.SourceStatus();
}

// The entries of a `coordinate` file as read: each one's place in the dense
// array (column-major, 0-based; below 2^31 as the array is), value and line.
struct ListedEntries {
    std::vector<int> place;
    std::vector<double> value;
};

// Reads the entries of a `coordinate` file; they are kept as read, so the
// memory grows with the input, not with the array the size line declares.
MatrixMarketStatus ReadCoordinateEntries(MatrixMarketScanner& scanner, bool integer, long long entries,
                                         long long rows, long long columns, ListedEntries& listed)
{
    for (long long index = 0; index < entries; ++index) {
        if (!scanner.NextContentLine()) {
            return scanner.Malformed("entry " + std::to_string(index + 1) + " of " + std::to_string(entries));
        }
        long long row = 0;
        long long column = 0;
        double value = 0.0;
        if (!scanner.Integer(row) || row < 1 || row > rows) {
            return scanner.Malformed("a row index between 1 and " + std::to_string(rows));
        }
        if (!scanner.Integer(column) || column < 1 || column > columns) {
            return scanner.Malformed("a column index between 1 and " + std::to_string(columns));
        }
        if (!ReadValue(scanner, integer, value)) {
            return scanner.Malformed(ValueExpected(scanner, integer));
        }
        if (!scanner.EndOfLine()) {
            return scanner.Malformed("end of line after entry (" + std::to_string(row) + ", " +
                                     std::to_string(column) + ")");
        }
        listed.place.push_back(static_cast<int>((column - 1) * rows + (row - 1)));
        listed.value.push_back(value);
    }
    if (scanner.NextContentLine()) {
        std::string_view token;
        scanner.Token(token);
        return scanner.Malformed("end of file after " + CountOf(entries, "entry", "entries"));
    }
    return scanner.SourceStatus();
}

// Makes the dense array of the entries read, the places not listed zero; an
// entry listed more than once holds the sum of its values in the file's
// order, as scipy sums them, and is counted in repeatedEntries. Until the
// entries are placed, every place holds a NaN, which no value read can be.
MatrixMarketStatus PlaceEntries(const ListedEntries& listed, DenseColumns& array)
{
    const double unlisted = std::numeric_limits<double>::quiet_NaN();
    array.values.assign(static_cast<std::size_t>(array.rows) * static_cast<std::size_t>(array.columns), unlisted);
    for (std::size_t e = 0; e < listed.place.size(); ++e) {
        double& place = array.values[static_cast<std::size_t>(listed.place[e])];
        if (std::isnan(place)) {
            place = listed.value[e];
        } else {
            place += listed.value[e];
            ++array.repeatedEntries;
        }
    }
    for (double& value : array.values) {
        if (std::isnan(value)) {
            value = 0.0;
        }
    }
    return {};
}

MatrixMarketStatus ParseArray(TextSource& source, const MatrixMarketReadOptions& options, DenseColumns& array)
{
    array = DenseColumns();
    MatrixMarketScanner scanner(source, options);
    MatrixMarketHeader header;
    MatrixMarketStatus status = ReadHeader(scanner, header);
    if (!status.Ok()) {
        return status;
    }
    status = CheckArrayHeader(header);
    if (!status.Ok()) {
        return status;
    }
    const bool coordinate = header.format == "coordinate";
    const bool integer = header.field == "integer";
    long long rows = 0;
    long long columns = 0;
    long long entries = 0;
    status = ReadArraySize(scanner, coordinate, options, rows, columns, entries);
    if (!status.Ok()) {
        return status;
    }
    array.rows = static_cast<int>(rows);
    array.columns = static_cast<int>(columns);
    try {
        if (coordinate) {
            ListedEntries listed;
            status = ReadCoordinateEntries(scanner, integer, entries, rows, columns, listed);
            if (!status.Ok()) {
                return status;
            }
            status = CheckMemoryFor(rows * columns * 8, options.maxMemoryBytes,
                                    "the array of " + std::to_string(rows) + " x " + std::to_string(columns) +
                                        " values");
            if (!status.Ok()) {
                return status;
            }
            return PlaceEntries(listed, array);
        }
        return ReadArrayValues(scanner, integer, rows * columns, array.values);
    } catch (const std::bad_alloc&) {
        return OutOfMemory("the array does not fit in memory");
    }
}

MatrixMarketStatus ReadArray(TextSource& source, const MatrixMarketReadOptions& options, DenseColumns& array)
{
    MatrixMarketStatus status = ParseArray(source, options, array);
    if (!status.Ok()) {
        // Drops the dimensions and values of a failed read, so that a caller never gets a partly
        // filled array.
        array = DenseColumns();
    }
    return status;
}

}  // namespace

// ReadArray never runs when the input cannot be opened, so the array is emptied here as well;
// after a failure it is empty on either path. A path of "-" reads standard input.
MatrixMarketStatus ReadMatrixMarketArray(const std::string& path, DenseColumns& array,
                                         const MatrixMarketReadOptions& options)
{
    MatrixMarketStatus status;
    std::unique_ptr<TextSource> source = OpenSource(path, status);
    if (source == nullptr) {
        array = DenseColumns();
        return status;
    }
    return ReadArray(*source, options, array);
}

// The source only views `text`, which must stay valid until this returns; nothing refers to it
// afterwards.
MatrixMarketStatus ParseMatrixMarketArray(std::string_view text, DenseColumns& array,
                                          const MatrixMarketReadOptions& options)
{
    std::unique_ptr<TextSource> source = MemorySource(text);
    return ReadArray(*source, options, array);
}

// The values go out in the order they are stored, one per line. `values` must therefore hold rows
// times columns numbers, column after column, for the text to agree with its own size line.
std::string FormatMatrixMarketArray(const DenseColumns& array)
{
    std::string text = "%%MatrixMarket matrix array real general\n";
    text += std::to_string(array.rows) + " " + std::to_string(array.columns) + "\n";
    // One allocation instead of repeated growth. A long value such as -1.7976931348623157e+308
    // takes 24 characters, and its line end makes 25.
    text.reserve(text.size() + array.values.size() * 25);
    // The shortest text that reads back to the same double.
    char number[32];
    for (double value : array.values) {
        const auto [end, error] = std::to_chars(number, number + sizeof number, value);
        (void)error;  // 32 characters hold every double
        // to_chars writes no terminating NUL, so the text is bounded by the returned end.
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
    // A new file beside the target, renamed over it once it is whole: a
    // failed write (a full disk, a quota) leaves the old file as it was and
    // no partial one.
    std::string temporary = path + ".XXXXXX";
    const int descriptor = mkstemp(&temporary[0]);
    if (descriptor < 0) {
        status.problem = MatrixMarketProblem::Unreadable;
        status.reason = std::string("cannot create: ") + std::strerror(errno);
        return status;
    }
    // The permissions a new file gets, as with fopen.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    std::size_t done = 0;
    int writeError = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(descriptor, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            writeError = wrote < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (writeError == 0 && fsync(descriptor) != 0) {
        writeError = errno;
    }
    if (close(descriptor) != 0 && writeError == 0) {
        writeError = errno;
    }
    if (writeError == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) {
        writeError = errno;
    }
    if (writeError != 0) {
        std::remove(temporary.c_str());
        status.problem = MatrixMarketProblem::Unreadable;
        status.reason = std::string("cannot write: ") + std::strerror(writeError);
    }
    return status;
}
