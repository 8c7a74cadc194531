#include "MatrixMarket.h"

#include "MatrixMarketScanner.h"
#include "Wording.h"

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

namespace {

// One entry of the file moved to its place in the upper triangle
// (row <= column, 1-based).
struct Entry {
    int row;
    int column;
    double value;
};

// The entries of the file, split by where they lie: on or above the diagonal
// (`upper`), and below it, moved to their mirror place (`mirrored`). A
// symmetric file puts every entry in `upper`; a pattern file drops its
// diagonal entries, whose values it makes itself.
struct FileEntries {
    std::vector<Entry> upper;
    std::vector<Entry> mirrored;
};

std::string EntryText(long long row, long long column)
{
    return "(" + std::to_string(row) + ", " + std::to_string(column) + ")";
}

MatrixMarketStatus CheckHeader(const MatrixMarketHeader& header)
{
    if (header.format != "coordinate") {
        return Unsuitable("the format is " + QuoteClip(header.format) + "; a sparse matrix needs 'coordinate'", 1);
    }
    if (header.field != "real" && header.field != "integer" && header.field != "pattern") {
        return Unsuitable("the field is " + QuoteClip(header.field) + "; expected 'real', 'integer' or 'pattern'",
                          1);
    }
    if (header.symmetry != "symmetric" && header.symmetry != "general") {
        return Unsuitable("the symmetry is " + QuoteClip(header.symmetry) +
                              "; a positive definite matrix needs 'symmetric' (or a symmetric 'general')",
                          1);
    }
    return {};
}

// "the number of rows" when the token is no count, "... (below 10^18)" when it
// is one too large.
std::string CountExpected(const MatrixMarketScanner& scanner, const char* what)
{
    return std::string("the number of ") + what + (scanner.OutOfRange() ? " (below 10^18)" : "");
}

// Reads "rows columns entries" and checks that the matrix is square, that
// its order fits the solver's 32-bit indices, and that the entries can be
// there: a `real` or `integer` matrix lists every diagonal entry, so at
// least n of them. A file may list more entries than the matrix has places
// (repeats are summed); nothing is made from the count before the entries
// are read.
MatrixMarketStatus ReadSizeLine(MatrixMarketScanner& scanner, const MatrixMarketHeader& header, long long& n,
                                long long& entries)
{
    const long long sizeLine = scanner.Line();
    long long columns = 0;
    if (!scanner.Integer(n) || n < 0) {
        return scanner.Malformed(CountExpected(scanner, "rows"));
    }
    if (!scanner.Integer(columns) || columns < 0) {
        return scanner.Malformed(CountExpected(scanner, "columns"));
    }
    if (!scanner.Integer(entries) || entries < 0) {
        return scanner.Malformed(CountExpected(scanner, "entries"));
    }
    if (!scanner.EndOfLine()) {
        return scanner.Malformed("end of the size line");
    }
    if (n != columns) {
        return Unsuitable("the matrix is " + std::to_string(n) + " x " + std::to_string(columns) +
                              "; expected a square matrix",
                          sizeLine);
    }
    if (n < 1 || n > INT_MAX - 1) {
        return Unsuitable("the order " + std::to_string(n) + " is outside 1.." + std::to_string(INT_MAX - 1),
                          sizeLine);
    }
    if (header.field != "pattern" && entries < n) {
        return NotPositiveDefinite("the file lists " + CountOf(entries, "entry", "entries") + " for " +
                                       CountOf(n, "row", "rows") +
                                       ": it cannot hold every diagonal entry, so the matrix cannot be positive "
                                       "definite",
                                   sizeLine);
    }
    return {};
}

// The parts of a data line in reading order; the first that fails to read
// is what the line lacks.
enum class EntryPart { None, Row, Column, Value, EndOfLine };

// Reads one data line "row column [value]" with both indices in 1..n. A
// `pattern` line may carry a value as well, which is read as a number and
// ignored, as scipy ignores it; ignoredValue tells whether it did.
// Returns the part that could not be read, None when all were.
EntryPart ReadEntryLine(MatrixMarketScanner& scanner, long long n, bool pattern, bool integer, long long& row,
                        long long& column, double& value, bool& ignoredValue)
{
    ignoredValue = false;
    if (!scanner.Integer(row) || row < 1 || row > n) {
        return EntryPart::Row;
    }
    if (!scanner.Integer(column) || column < 1 || column > n) {
        return EntryPart::Column;
    }
    value = 0.0;
    if (integer ? !scanner.IntegerValue(value) : !pattern && !scanner.Real(value)) {
        return EntryPart::Value;
    }
    if (pattern && !scanner.AtLineEnd()) {
        ignoredValue = true;
        double ignored = 0.0;
        if (!scanner.Real(ignored)) {
            return EntryPart::Value;
        }
    }
    return scanner.EndOfLine() ? EntryPart::None : EntryPart::EndOfLine;
}

// The status for a data line whose `part` could not be read.
MatrixMarketStatus EntryProblem(const MatrixMarketScanner& scanner, EntryPart part, long long n, bool integer,
                                bool pattern, long long row, long long column)
{
    switch (part) {
    case EntryPart::Row:
        return scanner.Malformed("a row index between 1 and " + std::to_string(n));
    case EntryPart::Column:
        return scanner.Malformed("a column index between 1 and " + std::to_string(n));
    case EntryPart::Value:
        if (pattern) {
            return scanner.Malformed("end of line, or a value (ignored in a pattern file)");
        }
        return scanner.Malformed(std::string(integer ? "an integer value" : "a finite real value") +
                                 (scanner.OutOfRange() ? " within the range of a double" : ""));
    default:
        return scanner.Malformed("end of line after entry " + EntryText(row, column));
    }
}

// Reads every data line into `file`, checking that exactly the announced
// number of entries follows, and counts the pattern lines whose value was
// ignored. The lists grow with the entries read, never ahead of them by the
// announced count.
MatrixMarketStatus ReadEntries(MatrixMarketScanner& scanner, const MatrixMarketHeader& header, long long n,
                               long long entries, FileEntries& file, long long& ignoredValues)
{
    const bool pattern = header.field == "pattern";
    const bool integer = header.field == "integer";
    const bool general = header.symmetry == "general";
    for (long long index = 0; index < entries; ++index) {
        if (!scanner.NextContentLine()) {
            return scanner.Malformed("entry " + std::to_string(index + 1) + " of " + std::to_string(entries));
        }
        long long row = 0;
        long long column = 0;
        double value = 0.0;
        bool ignoredValue = false;
        const EntryPart failed = ReadEntryLine(scanner, n, pattern, integer, row, column, value, ignoredValue);
        if (failed != EntryPart::None) {
            return EntryProblem(scanner, failed, n, integer, pattern, row, column);
        }
        ignoredValues += ignoredValue ? 1 : 0;
        if (pattern && row == column) {
            continue;
        }
        const int low = static_cast<int>(std::min(row, column));
        const int high = static_cast<int>(std::max(row, column));
        std::vector<Entry>& target = general && row > column ? file.mirrored : file.upper;
        target.push_back(Entry{low, high, value});
    }
    if (scanner.NextContentLine()) {
        std::string_view token;
        scanner.Token(token);
        return scanner.Malformed("end of file after " + CountOf(entries, "entry", "entries"));
    }
    return scanner.SourceStatus();
}

// Finds the line of the `occurrence`-th entry of the file at (row, column),
// or at (column, row) too when `eitherTriangle`: a second pass over the
// input, made only to point at a problem; 0 when the input cannot be read
// again.
long long LineOfEntry(const ReopenSource& reopen, long long row, long long column, bool eitherTriangle,
                      int occurrence)
{
    std::unique_ptr<TextSource> source = reopen ? reopen() : nullptr;
    if (source == nullptr) {
        return 0;
    }
    MatrixMarketScanner scanner(*source, MatrixMarketReadOptions());
    MatrixMarketHeader header;
    long long n = 0;
    long long entries = 0;
    if (!ReadHeader(scanner, header).Ok() || !ReadSizeLine(scanner, header, n, entries).Ok()) {
        return 0;
    }
    const bool pattern = header.field == "pattern";
    const bool integer = header.field == "integer";
    for (long long index = 0; index < entries && scanner.NextContentLine(); ++index) {
        const long long line = scanner.Line();
        long long r = 0;
        long long c = 0;
        double value = 0.0;
        bool ignoredValue = false;
        if (ReadEntryLine(scanner, n, pattern, integer, r, c, value, ignoredValue) != EntryPart::None) {
            return 0;
        }
        const bool match = (r == row && c == column) || (eitherTriangle && r == column && c == row);
        if (match && --occurrence == 0) {
            return line;
        }
    }
    return 0;
}

// Columns of the upper triangle built from entries by a counting sort on the
// column, then an ascending sort of each column's rows (stable, so repeats
// keep the file's order). An entry listed more than once is one entry, its
// values summed in the file's order, as scipy sums them; `repeats` counts
// the entries so merged. With `addDiagonal` each column gets one more slot,
// last, for a diagonal made afterwards.
void AssembleColumns(int n, const std::vector<Entry>& entries, bool addDiagonal, MatrixMarketMatrix& matrix,
                     long long& repeats)
{
    std::vector<int>& colptr = matrix.colptr;
    colptr.assign(static_cast<std::size_t>(n) + 1, 0);
    for (const Entry& e : entries) {
        ++colptr[e.column];
    }
    for (int j = 0; j < n; ++j) {
        colptr[j + 1] += colptr[j] + (addDiagonal ? 1 : 0);
    }
    const int total = colptr[n];
    matrix.rowind.assign(static_cast<std::size_t>(total), 0);
    matrix.values.assign(static_cast<std::size_t>(total), 0.0);
    // next[j]: the next free slot of column j (1-based column j at index j-1).
    std::vector<int> next(colptr.begin(), colptr.end() - 1);
    for (const Entry& e : entries) {
        const int slot = next[e.column - 1]++;
        matrix.rowind[slot] = e.row;
        matrix.values[slot] = e.value;
    }
    std::vector<std::pair<int, double>> scratch;
    int* const rows = matrix.rowind.data();
    double* const values = matrix.values.data();
    int kept = 0;  // where the next column's entries go once repeats are merged
    for (int j = 0; j < n; ++j) {
        const int first = colptr[j];
        const int last = next[j];
        if (!std::is_sorted(rows + first, rows + last)) {
            scratch.clear();
            for (int p = first; p < last; ++p) {
                scratch.emplace_back(rows[p], values[p]);
            }
            std::stable_sort(scratch.begin(), scratch.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (int p = first; p < last; ++p) {
                rows[p] = scratch[p - first].first;
                values[p] = scratch[p - first].second;
            }
        }
        colptr[j] = kept;
        for (int p = first; p < last; ++p) {
            if (kept > colptr[j] && rows[kept - 1] == rows[p]) {
                values[kept - 1] += values[p];
                ++repeats;
            } else {
                rows[kept] = rows[p];
                values[kept] = values[p];
                ++kept;
            }
        }
        if (addDiagonal) {
            rows[kept] = j + 1;
            values[kept] = 0.0;
            ++kept;
        }
    }
    colptr[n] = kept;
    matrix.rowind.resize(static_cast<std::size_t>(kept));
    matrix.values.resize(static_cast<std::size_t>(kept));
}

// Every diagonal entry must be there and positive, or the matrix cannot be
// positive definite.
MatrixMarketStatus CheckDiagonals(const ReopenSource& reopen, const MatrixMarketMatrix& matrix)
{
    for (int j = 0; j < matrix.n; ++j) {
        const int last = matrix.colptr[j + 1] - 1;
        const long long column = j + 1;
        if (last < matrix.colptr[j] || matrix.rowind[last] != j + 1) {
            return NotPositiveDefinite("there is no diagonal entry " + EntryText(column, column) +
                                       ", so the matrix cannot be positive definite");
        }
        if (!(matrix.values[last] > 0.0)) {
            return NotPositiveDefinite("the diagonal entry " + EntryText(column, column) + " is " +
                                           (matrix.values[last] == 0.0 ? "zero" : "negative") +
                                           ", so the matrix is not positive definite",
                                       LineOfEntry(reopen, column, column, false, 1));
        }
    }
    return {};
}

// A general file is taken when its entries below the diagonal, moved to their
// mirror places, are exactly the entries above it (with equal values unless
// the file is a pattern).
MatrixMarketStatus CheckMirror(const ReopenSource& reopen, const MatrixMarketMatrix& upper,
                               const MatrixMarketMatrix& mirror, bool compareValues)
{
    for (int j = 0; j < upper.n; ++j) {
        int p = upper.colptr[j];
        const int pEnd = upper.colptr[j + 1] - 1;  // the diagonal is last
        int q = mirror.colptr[j];
        const int qEnd = mirror.colptr[j + 1];
        const long long column = j + 1;
        while (p < pEnd || q < qEnd) {
            const long long upperRow = p < pEnd ? upper.rowind[p] : LLONG_MAX;
            const long long lowerRow = q < qEnd ? mirror.rowind[q] : LLONG_MAX;
            if (upperRow < lowerRow) {
                return Unsuitable("the 'general' matrix is not symmetric: entry " + EntryText(upperRow, column) +
                                      " has no mirror entry " + EntryText(column, upperRow),
                                  LineOfEntry(reopen, upperRow, column, false, 1));
            }
            if (lowerRow < upperRow) {
                return Unsuitable("the 'general' matrix is not symmetric: entry " + EntryText(column, lowerRow) +
                                      " has no mirror entry " + EntryText(lowerRow, column),
                                  LineOfEntry(reopen, column, lowerRow, false, 1));
            }
            if (compareValues && upper.values[p] != mirror.values[q]) {
                return Unsuitable("the 'general' matrix is not symmetric: entry " + EntryText(column, lowerRow) +
                                      " differs from its mirror entry " + EntryText(lowerRow, column),
                                  LineOfEntry(reopen, column, lowerRow, false, 1));
            }
            ++p;
            ++q;
        }
    }
    return {};
}

// Graph Laplacian plus identity on the assembled pattern: -1 for every
// off-diagonal entry, the number of neighbours + 1 on the diagonal.
void MakeLaplacianPlusIdentity(MatrixMarketMatrix& matrix)
{
    std::vector<int> degree(static_cast<std::size_t>(matrix.n), 0);
    for (int j = 0; j < matrix.n; ++j) {
        const int diagonalSlot = matrix.colptr[j + 1] - 1;
        for (int p = matrix.colptr[j]; p < diagonalSlot; ++p) {
            ++degree[matrix.rowind[p] - 1];
            ++degree[j];
            matrix.values[p] = -1.0;
        }
    }
    for (int j = 0; j < matrix.n; ++j) {
        matrix.values[matrix.colptr[j + 1] - 1] = degree[j] + 1.0;
    }
}

MatrixMarketStatus Assemble(const ReopenSource& reopen, const MatrixMarketHeader& header, FileEntries& file,
                            long long maxMemoryBytes, MatrixMarketMatrix& matrix)
{
    const bool pattern = header.field == "pattern";
    const bool general = header.symmetry == "general";
    const long long stored = static_cast<long long>(file.upper.size()) + (pattern ? matrix.n : 0);
    if (stored > INT_MAX) {
        return Unsuitable("the upper triangle holds " + std::to_string(stored) +
                          " entries, more than 32-bit indices can address");
    }
    // Column pointers and free slots, then rows and values, beside the entries.
    const long long entryBytes = static_cast<long long>(file.upper.size() + file.mirrored.size()) * sizeof(Entry);
    MatrixMarketStatus status = CheckMemoryFor(8 * (matrix.n + 1LL) + 12 * stored + entryBytes, maxMemoryBytes,
                                               "the matrix of order " + std::to_string(matrix.n));
    if (!status.Ok()) {
        return status;
    }
    AssembleColumns(matrix.n, file.upper, pattern, matrix, matrix.repeatedEntries);
    std::vector<Entry>().swap(file.upper);
    if (!pattern) {
        status = CheckDiagonals(reopen, matrix);
        if (!status.Ok()) {
            return status;
        }
    }
    if (general) {
        MatrixMarketMatrix mirror;
        mirror.n = matrix.n;
        AssembleColumns(matrix.n, file.mirrored, false, mirror, matrix.repeatedEntries);
        std::vector<Entry>().swap(file.mirrored);
        status = CheckMirror(reopen, matrix, mirror, !pattern);
        if (!status.Ok()) {
            return status;
        }
    }
    if (pattern) {
        MakeLaplacianPlusIdentity(matrix);
    }
    return {};
}

MatrixMarketStatus ParseMatrix(TextSource& source, const ReopenSource& reopen, const MatrixMarketReadOptions& options,
                               MatrixMarketMatrix& matrix)
{
    matrix = MatrixMarketMatrix();
    MatrixMarketScanner scanner(source, options);
    MatrixMarketHeader header;
    MatrixMarketStatus status = ReadHeader(scanner, header);
    if (!status.Ok()) {
        return status;
    }
    status = CheckHeader(header);
    if (!status.Ok()) {
        return status;
    }
    long long n = 0;
    long long entries = 0;
    status = ReadSizeLine(scanner, header, n, entries);
    if (!status.Ok()) {
        return status;
    }
    matrix.n = static_cast<int>(n);
    matrix.field = header.field;
    matrix.symmetry = header.symmetry;
    matrix.laplacianOfPattern = header.field == "pattern";
    matrix.fileEntries = entries;
    try {
        FileEntries file;
        status = ReadEntries(scanner, header, n, entries, file, matrix.ignoredPatternValues);
        if (status.Ok()) {
            status = Assemble(reopen, header, file, options.maxMemoryBytes, matrix);
        }
    } catch (const std::bad_alloc&) {
        status = OutOfMemory("the matrix does not fit in memory");
    }
    return status;
}

MatrixMarketStatus ReadMatrix(TextSource& source, const ReopenSource& reopen, const MatrixMarketReadOptions& options,
                              MatrixMarketMatrix& matrix)
{
    MatrixMarketStatus status = ParseMatrix(source, reopen, options, matrix);
    if (!status.Ok()) {
        matrix = MatrixMarketMatrix();
    }
    return status;
}

}  // namespace

MatrixMarketStatus ReadMatrixMarketMatrix(const std::string& path, MatrixMarketMatrix& matrix,
                                          const MatrixMarketReadOptions& options)
{
    MatrixMarketStatus status;
    std::unique_ptr<TextSource> source = OpenSource(path, status);
    if (source == nullptr) {
        matrix = MatrixMarketMatrix();
        return status;
    }
    return ReadMatrix(*source, ReopenPath(path), options, matrix);
}

MatrixMarketStatus ParseMatrixMarketMatrix(std::string_view text, MatrixMarketMatrix& matrix,
                                           const MatrixMarketReadOptions& options)
{
    std::unique_ptr<TextSource> source = MemorySource(text);
    return ReadMatrix(*source, [text]() { return MemorySource(text); }, options, matrix);
}
