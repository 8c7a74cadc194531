#include "FactorPartKernels.h"

#include "BackwardWalkPrefetch.h"

// y = L x in place, columns from last to first. When column j is reached,
// entry j still holds x(j): only columns before j add into row j, and they
// come later. Its multiples go into the rows below, then it is scaled by
// L(j,j).
void MultiplyByFactor(const FactorStorage& factor, double* vector)
{
    for (int j = factor.order; j >= 1; --j) {
        double& entry = OneBased{vector}[j];
        const double x = entry;
        const int length = factor.ColumnLength(j);
        const double* const values = factor.ColumnValues(j);
        const int* const rows = factor.ColumnRows(j);
        RequestValuesBelow(factor.factorValues, factor.ColumnOffset(j), length);
        for (int m = 0; m < length; ++m) {
            OneBased{vector}[rows[m]] += x * values[m];
        }
        entry = factor.Diagonal(j) * x;
    }
}
