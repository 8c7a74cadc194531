#include "FactorStorage.h"
#include "ZevraSparse.h"

#include <climits>

// L by columns in the factor's numbering, as the input format is laid out
// (0-based column pointers, 1-based rows) but with the diagonal first in
// each column, the rows below it increasing.
int ZevraSparse::GetFactor(int* colptr, int* rowind, double* values) const
{
    if (factorized == 0 || colptr == nullptr || rowind == nullptr || values == nullptr ||
        static_cast<long long>(factorNonzeros) + order > INT_MAX) {
        return InvalidArguments;
    }
    const FactorStorage factor{order, factorNonzeros, subscriptCount, perm, invPerm,
                               subscriptStart, subscripts, columnStart, factorValues, diagonal};
    int position = 0;
    for (int j = 1; j <= order; ++j) {
        colptr[j - 1] = position;
        rowind[position] = j;
        values[position] = factor.Diagonal(j);
        ++position;
        const int length = factor.ColumnLength(j);
        const int* const rows = factor.ColumnRows(j);
        const double* const entries = factor.ColumnValues(j);
        for (int m = 0; m < length; ++m, ++position) {
            rowind[position] = rows[m];
            values[position] = entries[m];
        }
    }
    colptr[order] = position;
    return Success;
}
