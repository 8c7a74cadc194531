#include "FactorPartKernels.h"

#include "BackwardWalkPrefetch.h"

// Backward substitution with L^T on one vector, columns from last to first:
// the dot product of column j with the entries below it (already final),
// summed from 0.0 in position order, is subtracted once from entry j, which
// is then divided by L(j,j), as SolveFactored does.
void SubstituteBackward(const FactorStorage& factor, double* vector)
{
    for (int j = factor.order; j >= 1; --j) {
        const int length = factor.ColumnLength(j);
        const double* const values = factor.ColumnValues(j);
        const int* const rows = factor.ColumnRows(j);
        RequestValuesBelow(factor.factorValues, factor.ColumnOffset(j), length);
        double& entry = OneBased{vector}[j];
        double s = entry;
        if (length >= 1) {
            double dot = 0.0;
            for (int m = 0; m < length; ++m) {
                dot += values[m] * OneBased{vector}[rows[m]];
            }
            s -= dot;
        }
        entry = s / factor.Diagonal(j);
    }
}
