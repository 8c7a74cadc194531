#pragma once

// Matrix Market files for the command-line tools and benchmarks: a sparse
// symmetric matrix read into the solver's input format, and dense arrays
// (right-hand sides, solutions) read and written.
//
// Sparse matrices: `coordinate` files with field `real`, `integer` or
// `pattern` and symmetry `symmetric`, or `general` when the pattern and the
// values are symmetric (checked). A `pattern` matrix is made SPD as its graph
// Laplacian plus the identity: -1 for every edge, degree + 1 on the diagonal.
// Every column of a `real` or `integer` matrix must hold its diagonal entry.
//
// Files are read into memory whole and parsed with std::from_chars.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

enum class MatrixMarketProblem {
    None,         // the file was read (or written)
    Unreadable,   // the file cannot be opened, read or written
    Malformed,    // the text breaks the format: `line`, `expected`, `found`
    Unsuitable,   // a valid file holding a matrix the solver cannot take
    OutOfMemory,  // the matrix does not fit in memory
};

// Outcome of a read or write. `line` is the 1-based line the problem is on,
// 0 when it concerns no single line.
struct MatrixMarketStatus {
    MatrixMarketProblem problem = MatrixMarketProblem::None;
    long long line = 0;
    std::string expected;  // Malformed: what the line should hold there
    std::string found;     // Malformed: what it holds instead (clipped)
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

    int Nonzeros() const { return static_cast<int>(rowind.size()); }
};

// A dense matrix by columns: element (i, j), 0-based, is values[j * rows + i].
struct DenseColumns {
    int rows = 0;
    int columns = 0;
    std::vector<double> values;

    double* Column(int j) { return values.data() + static_cast<std::size_t>(j) * rows; }
    const double* Column(int j) const { return values.data() + static_cast<std::size_t>(j) * rows; }
};

struct MatrixMarketReadOptions {
    // Where a progress line goes for files of at least progressBytes; none when null.
    std::FILE* progress = nullptr;
    long long progressBytes = 50LL * 1024 * 1024;
};

MatrixMarketStatus ReadMatrixMarketMatrix(const std::string& path, MatrixMarketMatrix& matrix,
                                          const MatrixMarketReadOptions& options = {});
MatrixMarketStatus ParseMatrixMarketMatrix(std::string_view text, MatrixMarketMatrix& matrix);

// Reads an `array` file (field `real` or `integer`, symmetry `general`).
MatrixMarketStatus ReadMatrixMarketArray(const std::string& path, DenseColumns& array,
                                         const MatrixMarketReadOptions& options = {});
MatrixMarketStatus ParseMatrixMarketArray(std::string_view text, DenseColumns& array);

// Writes `array real general` text whose numbers read back to the same doubles.
MatrixMarketStatus WriteMatrixMarketArray(const std::string& path, const DenseColumns& array);
std::string FormatMatrixMarketArray(const DenseColumns& array);
