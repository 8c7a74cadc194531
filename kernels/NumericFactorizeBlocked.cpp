#include "CholeskyKernels.h"

#include "SparseBlas.h"

#include <cmath>

// NumericFactorize on a recorded schedule (FactorSchedule.h), which must equal
// it bit for bit. For target k the schedule lists the columns of k's linked
// list in walk order, in runs that share their rows from k down; each run is
// applied by one e_dmaxpyi, which keeps, for every row, the terms in walk
// order. Squares, pivot test, reciprocal and scaling are those of the
// reference; a failing pivot sets status 1 and failedColumn to k.
void NumericFactorizeBlocked(int* n, int* columnStart, double* factorValues, int* subscriptStart, int* subscripts,
                             double* diagonal, int* runStart, int* runFirst, int* runCount, int* runRow,
                             int* runColumns, double* updateSum, double* runMultiplier, int* runOffset, int* status,
                             int* failedColumn)
{
    const int order = *n;

    // 1-based views.
    const int* const colStart = columnStart - 1;
    double* const factor = factorValues - 1;
    const int* const subStart = subscriptStart - 1;
    int* const sub = subscripts - 1;
    double* const diag = diagonal - 1;
    const int* const runs = runStart - 1;
    const int* const firstOf = runFirst - 1;
    const int* const countOf = runCount - 1;
    const int* const rowOf = runRow - 1;
    const int* const columns = runColumns - 1;
    double* const update = updateSum - 1;

    for (int v = 1; v <= order; ++v) {
        update[v] = 0.0;
    }

    for (int k = 1; k <= order; ++k) {
        double squares = 0.0;
        for (int run = runs[k]; run < runs[k + 1]; ++run) {
            const int signedCount = countOf[run];
            const int size = signedCount > 0 ? signedCount : -signedCount;
            const int step = signedCount > 0 ? 1 : -1;
            const int q = rowOf[run];
            int slot = firstOf[run];
            int p = 0;
            for (int t = 0; t < size; ++t, slot += step) {
                const int c = columns[slot];
                p = colStart[c] + q - subStart[c];
                const double multiplier = factor[p];
                squares += multiplier * multiplier;
                runMultiplier[t] = multiplier;
                runOffset[t] = p + 1;
            }
            // Every column of the run ends where the last one does.
            int below = colStart[columns[slot - step] + 1] - 1 - p;
            if (below > 0) {
                int columnCount = size;
                e_dmaxpyi(&below, &columnCount, runMultiplier, runOffset, factorValues, sub + q + 1, updateSum);
            }
        }

        // One subtraction of the whole sum; the test also fails a NaN pivot.
        const double pivot = diag[k] - squares;
        if (!(pivot > 0.0)) {
            *status = 1;
            *failedColumn = k;
            return;
        }
        const double root = std::sqrt(pivot);
        diag[k] = root;
        const double reciprocal = 1.0 / root;

        const int first = colStart[k];
        const int last = colStart[k + 1] - 1;
        const int rowShift = subStart[k] - first;
        for (int position = first; position <= last; ++position) {
            const int rho = sub[position + rowShift];
            factor[position] = (factor[position] - update[rho]) * reciprocal;
            update[rho] = 0.0;
        }
    }
}
