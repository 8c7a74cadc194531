#include "FactorPartKernels.h"

// y = L^T x in place, columns from first to last: y(j) reads only the entries
// below j, which still hold x. The dot product of column j is summed from 0.0
// in position order and added once to L(j,j) x(j).
void MultiplyByFactorTransposed(const FactorStorage& factor, double* vector)
{
    for (int j = 1; j <= factor.order; ++j) {
        const int length = factor.ColumnLength(j);
        const double* const values = factor.ColumnValues(j);
        const int* const rows = factor.ColumnRows(j);
        double dot = 0.0;
        for (int m = 0; m < length; ++m) {
            dot += values[m] * OneBased{vector}[rows[m]];
        }
        double& entry = OneBased{vector}[j];
        entry = factor.Diagonal(j) * entry + dot;
    }
}
