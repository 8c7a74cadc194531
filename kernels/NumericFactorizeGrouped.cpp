#include "CholeskyKernels.h"

#include "SparseBlas.h"

#include <cmath>

// NumericFactorize, bit for bit, without a schedule: the same walk of each
// row's linked list, but consecutive columns of the walk that share their
// subscripts from row k down (the same positions of subscripts, as the
// columns of a supernode do) are applied together by one e_dmaxpyi (or
// e_dmaxpyiw when wideVectors is 1), which keeps every row's terms in walk
// order. Assumes the structure of a successful SymbolicFactorize; a failing
// pivot sets status 1 and failedColumn.

namespace {

// Columns applied by one e_dmaxpyi at most; a longer group is applied in
// pieces of this size, one after the other, which keeps the order.
constexpr int GroupColumns = 32;

// A group of columns applied to its count rows: every row gets the
// columns' terms in column order, as one e_daxpyi per column would (a
// group of one column is that call). The columns' values start at the
// 1-based positions offset of the factor's values x.
inline void AddGroup(int count, int columns, double* a, int* offset, double* x, int* index, double* y, bool wide)
{
    if (columns == 1) {
        e_daxpyi(&count, a, x + offset[0] - 1, index, y);
    } else if (wide) {
        e_dmaxpyiw(&count, &columns, a, offset, x, index, y);
    } else {
        e_dmaxpyi(&count, &columns, a, offset, x, index, y);
    }
}

}  // namespace

void NumericFactorizeGrouped(int* n, int* columnStart, double* factorValues, int* subscriptStart, int* subscripts,
                             double* diagonal, int* wideVectors, int* columnLink, int* nextEntry, double* updateSum,
                             int* status, int* failedColumn)
{
    const int order = *n;
    const bool wide = *wideVectors == 1;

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

    double multiplier[GroupColumns];
    int position[GroupColumns];
    for (int k = 1; k <= order; ++k) {
        // The walk of row k's list in its order (last joined first). Moving a
        // column on to the list of a later row touches neither the links of
        // the columns still to be walked nor their order. A group gathers
        // the consecutive columns whose remaining rows are one stretch of
        // subscripts; it is applied when a column leaves it or the walk ends.
        double squares = 0.0;
        int* rows = nullptr;
        int remaining = 0;
        int columns = 0;
        for (int i = link[k]; i != 0;) {
            const int following = link[i];
            const int p = next[i];
            const double value = factor[p];
            squares += value * value;
            const int left = colStart[i + 1] - 1 - p;
            if (left > 0) {
                int* const stretch = sub + subStart[i] + (p + 1 - colStart[i]);
                if (stretch != rows || left != remaining || columns == GroupColumns) {
                    AddGroup(remaining, columns, multiplier, position, factorValues, rows, updateSum, wide);
                    rows = stretch;
                    remaining = left;
                    columns = 0;
                }
                next[i] = p + 1;
                const int r = stretch[0];
                link[i] = link[r];
                link[r] = i;
                multiplier[columns] = value;
                position[columns] = p + 1;
                ++columns;
            }
            i = following;
        }
        AddGroup(remaining, columns, multiplier, position, factorValues, rows, updateSum, wide);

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
            const int rowShift = subStart[k] - first;
            const int r = sub[first + rowShift];
            link[k] = link[r];
            link[r] = k;
            // Each entry loses its whole update, then is scaled by the reciprocal.
            for (int q = first; q <= last; ++q) {
                const int rho = sub[q + rowShift];
                factor[q] = (factor[q] - update[rho]) * reciprocal;
                update[rho] = 0.0;
            }
        }
    }
}
