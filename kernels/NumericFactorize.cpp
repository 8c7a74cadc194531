#include "CholeskyKernels.h"

#include "ListWalk.h"
#include "SparseBlas.h"

// Left-looking Cholesky in place: before column k is scaled, every earlier
// column i with an entry in row k (held in k's linked list, last in first out)
// adds L(k,i) * L(k+1..n,i) into updateSum by one e_daxpyi, and L(k,i)^2 into
// the pivot sum (ListWalk.h). Assumes the structure of a successful
// SymbolicFactorize. Stops with status 1 at the first pivot that is not
// greater than zero, NaN included, and writes that column's number (new
// numbering) into failedColumn.
void NumericFactorize(const int* n, const int* columnStart, double* factorValues, const int* subscriptStart,
                      const int* subscripts, double* diagonal, int* columnLink, int* nextEntry, double* updateSum,
                      int* status, int* failedColumn)
{
    const int order = *n;
    const ListWalk walk{OneBased<const int>(columnStart), OneBased<const int>(subscriptStart),
                        OneBased<const int>(subscripts),  OneBased<double>(factorValues),
                        OneBased<double>(diagonal),       OneBased<int>(columnLink),
                        OneBased<int>(nextEntry),         OneBased<double>(updateSum)};
    walk.Start(order);

    for (int k = 1; k <= order; ++k) {
        // Gather the columns that reach row k, in list order (last joined first):
        // that order fixes the rounding of the sums. Each column moves on to the
        // list of its next row.
        double squares = 0.0;
        int i = walk.link[k];
        while (i != 0) {
            const int following = walk.link[i];
            const int p = walk.next[i];
            double multiplier = walk.factor[p];
            squares += multiplier * multiplier;
            const int last = walk.colStart[i + 1] - 1;
            if (p < last) {
                walk.next[i] = p + 1;
                const int rows = walk.RowPosition(i, p + 1);
                walk.Join(i, walk.sub[rows]);
                int remaining = last - p;
                e_daxpyi(&remaining, &multiplier, walk.factor.At(p + 1), walk.sub.At(rows), updateSum);
            }
            i = following;
        }
        if (!walk.FinishColumn(k, squares)) {
            *status = 1;
            *failedColumn = k;
            return;
        }
    }
}
