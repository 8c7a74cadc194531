#include "FactorPartKernels.h"

// Forward substitution with L on one vector, column after column: the entry
// of column j is divided by L(j,j) (a division, as in SolveFactored), then
// its multiple is scattered into the rows below. Rows of a column are greater
// than the column, so entry j is final when its column is reached.
void SubstituteForward(const FactorStorage& factor, double* vector)
{
    for (int j = 1; j <= factor.order; ++j) {
        double& entry = OneBased{vector}[j];
        const double y = entry / factor.Diagonal(j);
        entry = y;
        const int length = factor.ColumnLength(j);
        const double* const values = factor.ColumnValues(j);
        const int* const rows = factor.ColumnRows(j);
        const double minusY = -y;
        for (int m = 0; m < length; ++m) {
            OneBased{vector}[rows[m]] += minusY * values[m];
        }
    }
}
