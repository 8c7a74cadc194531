#include "CholeskyKernels.h"

#include "ListWalk.h"
#include "SparseBlas.h"
#include "ZevraAssert.h"

// NumericFactorize, bit for bit, without a schedule: the same walk of each
// row's linked list (ListWalk.h), but consecutive columns of the walk that
// share their subscripts from row k down (the same positions of subscripts,
// as the columns of a supernode do) are applied together by one e_dmaxpyi
// (or e_dmaxpyiw when wideVectors is set), which keeps every row's terms in
// walk order. Assumes the structure of a successful SymbolicFactorize;
// returns the first column whose pivot is not positive, or 0.

namespace {

// Columns applied by one e_dmaxpyi at most; a longer group is applied in
// pieces of this size, one after the other, which keeps the order.
constexpr int GroupColumns = 32;

// A group of columns applied to its count rows, those at positions
// rowPosition .. of subscripts: every row gets the columns' terms in column
// order, as one e_daxpyi per column would (a group of one column is that
// call). The columns' values start at the 1-based positions offset of the
// factor's values.
inline void AddGroup(int count, int columns, const double* multiplier, const int* offset, const ListWalk& walk,
                     int rowPosition, double* updateSum, bool wide)
{
    if (columns == 0) {
        return;
    }
    const double* const values = walk.factor.Data();
    const int* const rows = walk.sub.At(rowPosition);
    if (columns == 1) {
        e_daxpyi(&count, multiplier, walk.factor.At(offset[0]), rows, updateSum);
    } else if (wide) {
        e_dmaxpyiw(&count, &columns, multiplier, offset, values, rows, updateSum);
    } else {
        e_dmaxpyi(&count, &columns, multiplier, offset, values, rows, updateSum);
    }
}

}  // namespace

int NumericFactorizeGrouped(const FactorStructure& structure, const FactorValuesView& values, bool wideVectors,
                            const ListWalkWork& work)
{
    const int order = structure.order;
    const ListWalk walk{structure.columnStart, structure.subscriptStart, structure.subscripts,
                        values.factorValues,   values.diagonal,          OneBased<int>(work.columnLink),
                        OneBased<int>(work.nextEntry), OneBased<double>(work.updateSum)};
    walk.Start(order);

    double multiplier[GroupColumns];
    int position[GroupColumns];
    for (int k = 1; k <= order; ++k) {
        // The walk of row k's list in its order (last joined first). Moving a
        // column on to the list of a later row touches neither the links of
        // the columns still to be walked nor their order. A group gathers
        // the consecutive columns whose remaining rows are one stretch of
        // subscripts; it is applied when a column leaves it or the walk ends.
        double squares = 0.0;
        int rows = 0;  // position in subscripts of the group's first row; 0 before the first group
        int remaining = 0;
        int columns = 0;
        for (int i = walk.link[k]; i != 0;) {
            const int following = walk.link[i];
            const int p = walk.next[i];
            const double value = walk.factor[p];
            squares += value * value;
            const int left = walk.colStart[i + 1] - 1 - p;
            if (left > 0) {
                const int stretch = walk.RowPosition(i, p + 1);
                if (stretch != rows || left != remaining || columns == GroupColumns) {
                    AddGroup(remaining, columns, multiplier, position, walk, rows, work.updateSum, wideVectors);
                    rows = stretch;
                    remaining = left;
                    columns = 0;
                }
                walk.next[i] = p + 1;
                walk.Join(i, walk.sub[stretch]);
                ZEVRA_ASSERT(columns < GroupColumns);
                multiplier[columns] = value;
                position[columns] = p + 1;
                ++columns;
            }
            i = following;
        }
        AddGroup(remaining, columns, multiplier, position, walk, rows, work.updateSum, wideVectors);
        if (!walk.FinishColumn(k, squares)) {
            return k;
        }
    }
    return 0;
}
