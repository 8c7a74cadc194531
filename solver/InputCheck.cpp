#include "InputCheck.h"

#include "ZevraSparse.h"

#include <climits>

bool IsReadableUpperTriangle(int n, int nnz, const int* colptr, const int* rowind, bool diagonalOnce)
{
    if (nnz < n || colptr[0] != 0 || colptr[n] != nnz) {
        return false;
    }
    // Counted from 0 so that the loop ends even for n = INT_MAX.
    for (int j = 0; j < n; ++j) {
        const int column = j + 1;
        const int begin = colptr[j];
        const int end = colptr[column];
        // Checked before the column's rows are read, so no read passes nnz.
        if (end <= begin || end > nnz) {
            return false;
        }
        // The diagonal comes last, and for the factorization only there: a
        // repeat of it would have no place in L.
        for (int p = begin; p < end - 1; ++p) {
            if (rowind[p] < 1 || rowind[p] > n || (diagonalOnce && rowind[p] == column)) {
                return false;
            }
        }
        if (rowind[end - 1] != column) {
            return false;
        }
    }
    return true;
}

int CheckAnalyzeArguments(int n, int nnz, const int* colptr, const int* rowind)
{
    if (n < 1 || nnz < 1 || colptr == nullptr || rowind == nullptr || !IsReadableUpperTriangle(n, nnz, colptr, rowind, true)) {
        return ZevraSparse::InvalidArguments;
    }
    return ZevraSparse::Success;
}

int CheckFactorArguments(int n, int nnz, const int* colptr, const int* rowind, const double* values)
{
    if (n < 1 || nnz < 1 || colptr == nullptr || rowind == nullptr || values == nullptr) {
        return ZevraSparse::InvalidArguments;
    }
    // Refused before the entries are read: no matrix of this size can be
    // factored, and reading it would touch 16 GiB.
    if (nnz == INT_MAX) {
        return ZevraSparse::OutOfMemory;
    }
    return CheckAnalyzeArguments(n, nnz, colptr, rowind);
}
