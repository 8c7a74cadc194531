#pragma once

// True when the upper triangle given by 0-based colptr and 1-based rowind
// can be read safely by the factorization and means what it says: colptr
// starts at 0, rises strictly (every column holds at least its diagonal) and
// ends at nnz, every row number lies in 1 .. n, and the last entry of every
// column is its diagonal. Entries below the diagonal and repeated entries are
// not refused here; the factorization gives them their documented meaning.
bool IsReadableUpperTriangle(int n, int nnz, const int* colptr, const int* rowind);
