#include "InputCheck.h"

bool IsReadableUpperTriangle(int n, int nnz, const int* colptr, const int* rowind)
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
        for (int p = begin; p < end; ++p) {
            if (rowind[p] < 1 || rowind[p] > n) {
                return false;
            }
        }
        if (rowind[end - 1] != column) {
            return false;
        }
    }
    return true;
}
