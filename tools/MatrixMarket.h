#pragma once

// Matrix Market files for the command-line tools and benchmarks: a sparse
// symmetric matrix read into the solver's input format, and dense arrays
// (right-hand sides, solutions) read and written.
//
// Sparse matrices: `coordinate` files with field `real`, `integer` or
// `pattern` and symmetry `symmetric`, or `general` when the pattern and the
// values are symmetric (checked). A `pattern` matrix is made SPD as its graph
// Laplacian plus the identity: -1 for every edge, degree + 1 on the diagonal.
// Every column of a `real` or `integer` matrix must hold its diagonal entry,
// and it must be positive. As scipy reads them: an entry listed more than
// once is one entry whose values are summed (in a symmetric file (i, j) and
// (j, i) are the same entry), and a `pattern` line may carry a value, which
// is ignored; the matrix counts both.
//
// Files are read as a stream, a buffer at a time, so that a pipe or a device
// can be read as well as a file ("-" is standard input): what is kept is what
// has been parsed, and reading stops at a limit of bytes. Lines end with LF,
// CRLF or CR alone.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

enum class MatrixMarketProblem {
    None,                 // the file was read (or written)
    Unreadable,           // the file cannot be opened, read or written
    Malformed,            // the text breaks the format: `line`, `expected`, `found`
    Unsuitable,           // a valid file holding a matrix the solver cannot take
    NotPositiveDefinite,  // a diagonal entry missing, zero or negative: `line` where the file shows it
    TooLong,              // the input goes on past the limit of bytes to read
    OutOfMemory,          // the matrix does not fit in memory
};

// Outcome of a read or write. `line` is the 1-based line the problem is on,
// 0 when it concerns no single line (or the input cannot be read again to
// find it).
struct MatrixMarketStatus {
    MatrixMarketProblem problem = MatrixMarketProblem::None;
    long long line = 0;
    std::string expected;  // Malformed: what the line should hold there
    std::string found;     // Malformed: what it holds instead (a short clip)
    std::string reason;    // the other problems: what is wrong, in words

    bool Ok() const { return problem == MatrixMarketProblem::None; }
    // One line for the user: "path:line: expected ..., found ..." or "path: reason".
    std::string Describe(const std::string& path) const;
};

// A symmetric matrix in the solver's input format: the upper triangle by
// columns; colptr holds n+1 0-based offsets, rowind 1-based rows, ascending
// within each column, so that the diagonal entry comes last; values runs
// parallel to rowind.
struct MatrixMarketMatrix {
    int n = 0;
    std::vector<int> colptr;
    std::vector<int> rowind;
    std::vector<double> values;

    std::string field;           // "real", "integer" or "pattern", from the header
    std::string symmetry;        // "symmetric" or "general"
    bool laplacianOfPattern = false;  // values made as graph Laplacian + identity
    long long fileEntries = 0;   // entries listed in the file
    long long repeatedEntries = 0;       // entries listed again, their values summed into the first
    long long ignoredPatternValues = 0;  // pattern lines that carried a value, ignored

    int Nonzeros() const { return static_cast<int>(rowind.size()); }
};

// A dense matrix by columns: element (i, j), 0-based, is values[j * rows + i].
struct DenseColumns {
    int rows = 0;
    int columns = 0;
    std::vector<double> values;
    long long repeatedEntries = 0;  // read from a coordinate file: entries listed again, summed

    double* Column(int j) { return values.data() + static_cast<std::size_t>(j) * rows; }
    const double* Column(int j) const { return values.data() + static_cast<std::size_t>(j) * rows; }
};

// Told how far reading has got: `done` bytes of `total` (-1 when the size
// of the input is not known, as for a pipe).
class ReadProgress {
public:
    virtual void BytesRead(long long done, long long total) = 0;

protected:
    ~ReadProgress() = default;
};

struct MatrixMarketReadOptions {
    ReadProgress* progress = nullptr;
    // Reading stops with TooLong when the input holds more bytes than this.
    long long maxBytes = 64LL << 30;
    // The bytes read from the input at a time; the buffer grows only to hold
    // one token longer than this (tokens are refused past 4096 bytes).
    std::size_t bufferBytes = 1u << 20;
    // Arrays: the number of rows expected, refused at the size line when it
    // differs; 0 takes any.
    int arrayRows = 0;
    // Arrays: the number of columns expected, refused at the size line when
    // it differs; 0 takes any.
    int arrayColumns = 0;
    // Reading stops with OutOfMemory when a matrix, or the dense array of a
    // coordinate file, needs more bytes than this; 0 takes the physical memory
    // of the machine. Both are made once their entries have been read (an
    // `array` file grows with the values read, within maxBytes).
    long long maxMemoryBytes = 0;
};

// `path` "-" reads standard input.
MatrixMarketStatus ReadMatrixMarketMatrix(const std::string& path, MatrixMarketMatrix& matrix,
                                          const MatrixMarketReadOptions& options = {});
MatrixMarketStatus ParseMatrixMarketMatrix(std::string_view text, MatrixMarketMatrix& matrix,
                                           const MatrixMarketReadOptions& options = {});

// Reads a dense matrix of right-hand sides: an `array` file, or a
// `coordinate` file whose entries not listed are zero and whose entries
// listed more than once are summed; field `real` or `integer`, symmetry
// `general`.
MatrixMarketStatus ReadMatrixMarketArray(const std::string& path, DenseColumns& array,
                                         const MatrixMarketReadOptions& options = {});
MatrixMarketStatus ParseMatrixMarketArray(std::string_view text, DenseColumns& array,
                                          const MatrixMarketReadOptions& options = {});

// Writes `array real general` text whose numbers read back to the same doubles.
MatrixMarketStatus WriteMatrixMarketArray(const std::string& path, const DenseColumns& array);
std::string FormatMatrixMarketArray(const DenseColumns& array);
