#include "CholeskyKernels.h"

#include "SparseBlas.h"

#include <cmath>

// NumericFactorize on a recorded schedule (FactorSchedule.h), which must equal
// it bit for bit. For target k the schedule lists the columns of k's linked
// list in walk order, in runs that share their rows from k down; each run is
// applied by one e_dmaxpyi, which keeps, for every row, the terms in walk
// order. nextEntry(c) follows each column's entry in the current target's
// row, as in the reference. Squares, pivot test, reciprocal and scaling are
// those of the reference; a failing pivot sets status 1 and failedColumn k.
void NumericFactorizeBlocked(int* n, int* columnStart, double* factorValues, int* subscriptStart, int* subscripts,
                             double* diagonal, int* runStart, int* runList, int* runColumns, int* nextEntry,
                             double* updateSum, double* runMultiplier, int* runOffset, int* status, int* failedColumn)
{
    const int order = *n;

    // 1-based views.
    const int* const colStart = columnStart - 1;
    double* const factor = factorValues - 1;
    const int* const subStart = subscriptStart - 1;
    int* const sub = subscripts - 1;
    double* const diag = diagonal - 1;
    const int* const runs = runStart - 1;
    const int* const list = runList - 1;
    const int* const columns = runColumns - 1;
    int* const next = nextEntry - 1;
    double* const update = updateSum - 1;

    for (int v = 1; v <= order; ++v) {
        update[v] = 0.0;
    }

    for (int k = 1; k <= order; ++k) {
        double squares = 0.0;
        int entry = runs[k];
        while (entry < runs[k + 1]) {
            // One column alone, or a stretch of runColumns read in one direction.
            int size = 1;
            int step = 0;
            int slot = 0;
            int c = -list[entry];
            if (c < 0) {
                slot = list[entry];
                size = list[entry + 1] > 0 ? list[entry + 1] : -list[entry + 1];
                step = list[entry + 1] > 0 ? 1 : -1;
                c = columns[slot];
                entry += 2;
            } else {
                entry += 1;
            }
            // The run's rows below k follow row k in the stretch of its first column.
            const int p = next[c];
            int* const rows = sub + subStart[c] + (p + 1 - colStart[c]);
            int below = colStart[c + 1] - 1 - p;
            for (int t = 0; t < size; ++t, slot += step) {
                const int column = t == 0 ? c : columns[slot];
                const int position = next[column];
                next[column] = position + 1;
                const double multiplier = factor[position];
                squares += multiplier * multiplier;
                runMultiplier[t] = multiplier;
                runOffset[t] = position + 1;
            }
            if (below > 0) {
                e_dmaxpyi(&below, &size, runMultiplier, runOffset, factorValues, rows, updateSum);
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
        next[k] = first;
        const int rowShift = subStart[k] - first;
        for (int position = first; position <= last; ++position) {
            const int rho = sub[position + rowShift];
            factor[position] = (factor[position] - update[rho]) * reciprocal;
            update[rho] = 0.0;
        }
    }
}
