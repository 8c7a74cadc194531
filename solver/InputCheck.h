#pragma once

// True when the upper triangle given by 0-based colptr and 1-based rowind
// can be read safely by the factorization and means what it says: colptr
// starts at 0, rises strictly (every column holds at least its diagonal) and
// ends at nnz, every row number lies in 1 .. n, and the last entry of every
// column is its diagonal; with diagonalOnce, no other entry of the column is.
// Entries below the diagonal and repeated off-diagonal entries are not
// refused here; the factorization gives them their documented meaning (the
// ordering, which reads a graph, takes a repeated diagonal as a self-loop).
bool IsReadableUpperTriangle(int n, int nnz, const int* colptr, const int* rowind, bool diagonalOnce);

// The checks of Factorize and Refactorize before anything changes: 3 for
// arguments that are missing or cannot be read safely, 2 for nnz = 2^31 - 1,
// whose column pointers have no 1-based positions in an int (the loaders
// take those), 0 otherwise.
int CheckFactorArguments(int n, int nnz, const int* colptr, const int* rowind, const double* values);
// The checks of Analyze, which reads no values: 3 or 0.
int CheckAnalyzeArguments(int n, int nnz, const int* colptr, const int* rowind);
