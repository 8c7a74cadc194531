#include "CholeskyKernels.h"

#include "SparseBlas.h"

#include <cmath>
#include <cstring>

// NumericFactorize, bit for bit, without a schedule: the same walk of each
// row's linked list, but consecutive columns of the walk that share their
// subscripts from row k down (the same positions of subscripts, as the
// columns of a supernode do) are applied together by one e_dmaxpyi, which
// keeps every row's terms in walk order. Assumes the structure of a
// successful SymbolicFactorize; a failing pivot sets status 1 and failedColumn.

namespace {

// Columns applied by one e_dmaxpyi at most; a longer group is applied in
// pieces of this size, one after the other, which keeps the order.
constexpr int GroupColumns = 32;

typedef double Pair __attribute__((vector_size(16)));

// The 2 * Pairs rows from row t on of a group: y(index(t)) += a(c) *
// column(c)[t] for c in turn, the sums held in registers meanwhile.
template <int Pairs>
inline void AddGroupToRows(int t, int columns, const double* a, const double* const* column, const int* index,
                           double* y)
{
    Pair sum[Pairs];
    for (int v = 0; v < Pairs; ++v) {
        sum[v] = Pair{y[index[t + 2 * v] - 1], y[index[t + 2 * v + 1] - 1]};
    }
    for (int c = 0; c < columns; ++c) {
        const double alpha = a[c];
        const double* const x = column[c] + t;
        for (int v = 0; v < Pairs; ++v) {
            Pair value;
            std::memcpy(&value, x + 2 * v, sizeof value);
            sum[v] += alpha * value;
        }
    }
    for (int v = 0; v < Pairs; ++v) {
        y[index[t + 2 * v] - 1] = sum[v][0];
        y[index[t + 2 * v + 1] - 1] = sum[v][1];
    }
}

// A group of columns applied to its count rows: every row gets the
// columns' terms in column order, as one e_daxpyi per column would (a
// group of one column is that call).
inline void AddGroup(int count, int columns, double* a, double* const* column, int* index, double* y)
{
    if (columns == 1) {
        e_daxpyi(&count, a, column[0], index, y);
        return;
    }
    int t = 0;
    for (; t + 8 <= count; t += 8) {
        AddGroupToRows<4>(t, columns, a, column, index, y);
    }
    if (t + 4 <= count) {
        AddGroupToRows<2>(t, columns, a, column, index, y);
        t += 4;
    }
    if (t + 2 <= count) {
        AddGroupToRows<1>(t, columns, a, column, index, y);
        t += 2;
    }
    if (t < count) {
        double sum = y[index[t] - 1];
        for (int c = 0; c < columns; ++c) {
            sum += a[c] * column[c][t];
        }
        y[index[t] - 1] = sum;
    }
}

}  // namespace

void NumericFactorizeGrouped(int* n, int* columnStart, double* factorValues, int* subscriptStart, int* subscripts,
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

    double multiplier[GroupColumns];
    double* column[GroupColumns];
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
                    AddGroup(remaining, columns, multiplier, column, rows, updateSum);
                    rows = stretch;
                    remaining = left;
                    columns = 0;
                }
                next[i] = p + 1;
                const int r = stretch[0];
                link[i] = link[r];
                link[r] = i;
                multiplier[columns] = value;
                column[columns] = factor + p + 1;
                ++columns;
            }
            i = following;
        }
        AddGroup(remaining, columns, multiplier, column, rows, updateSum);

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
