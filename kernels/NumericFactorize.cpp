#include "CholeskyKernels.h"

#include "SparseBlas.h"

#include <cmath>

// Left-looking Cholesky in place: before column k is scaled, every earlier
// column i with an entry in row k (held in k's linked list, last in first out)
// adds L(k,i) * L(k+1..n,i) into updateSum by one e_daxpyi, and L(k,i)^2 into
// the pivot sum. Assumes the structure of a successful SymbolicFactorize. Stops
// with status 1 at the first pivot that is not greater than zero, NaN included,
// and writes that column's number (new numbering) into failedColumn.
void NumericFactorize(int* n, int* columnStart, double* factorValues, int* subscriptStart, int* subscripts,
                      double* diagonal, int* columnLink, int* nextEntry, double* updateSum, int* status,
                      int* failedColumn)
{
    const int order = *n;

    // 1-based views of every array.
    const int* const colStart = columnStart - 1;
    double* const factor = factorValues - 1;
    const int* const subStart = subscriptStart - 1;
    int* const sub = subscripts - 1;
    double* const diag = diagonal - 1;
    int* const link = columnLink - 1;
    int* const next = nextEntry - 1;
    double* const update = updateSum - 1;

    for (int v = 1; v <= order; ++v) {
        link[v] = 0;
        update[v] = 0.0;
    }

    for (int k = 1; k <= order; ++k) {
        // Gather the columns that reach row k, in list order (last joined first):
        // that order fixes the rounding of the sums. Each column moves on to the
        // list of its next row.
        double squares = 0.0;
        int i = link[k];
        while (i != 0) {
            const int following = link[i];
            const int p = next[i];
            double multiplier = factor[p];
            squares += multiplier * multiplier;
            const int last = colStart[i + 1] - 1;
            if (p < last) {
                next[i] = p + 1;
                int* const rows = sub + subStart[i] + (p + 1 - colStart[i]);
                const int r = rows[0];
                link[i] = link[r];
                link[r] = i;
                int remaining = last - p;
                e_daxpyi(&remaining, &multiplier, factor + p + 1, rows, updateSum);
            }
            i = following;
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
        if (first <= last) {
            next[k] = first;
            // The row of the entry at position q is sub[q + rowShift].
            const int rowShift = subStart[k] - first;
            const int r = sub[first + rowShift];
            link[k] = link[r];
            link[r] = k;
            // Each entry loses its whole update, then is scaled by the reciprocal
            // (not divided); its row sum is cleared for the next column.
            for (int q = first; q <= last; ++q) {
                const int rho = sub[q + rowShift];
                factor[q] = (factor[q] - update[rho]) * reciprocal;
                update[rho] = 0.0;
            }
        }
    }
}

void NumericFactorize(int* n, int* columnStart, double* factorValues, int* subscriptStart, int* subscripts,
                      double* diagonal, int* columnLink, int* nextEntry, double* updateSum, int* status)
{
    int failedColumn = 0;
    NumericFactorize(n, columnStart, factorValues, subscriptStart, subscripts, diagonal, columnLink, nextEntry,
                     updateSum, status, &failedColumn);
}
