#include "CholeskyKernels.h"

#include "EntryFiling.h"

// Where LoadValues puts each entry of A, position by position, found as
// LoadValuesByColumn finds it: a counting sort files every off-diagonal
// entry under its new column min(row, column), with its new row max(row,
// column) and its position; then the columns of L are walked in order,
// slotOf(row) recording each row's position, and each filed entry gets the
// position of its row. Assumes a matrix the solver's input checks accept
// (0-based colptr, the diagonal last in each column) and the structure
// SymbolicFactorize made for it or for a pattern that holds it. slots(p)
// receives the 1-based position in the factor values of entry p, for the
// diagonal of column j minus invPerm(j), and 0 for an entry without a slot
// (a repeated diagonal, or one outside the structure), counted in
// unplaced. Work: entryStart n + 1 ints, entryRow and entrySource
// colptr(n) - n each, slotOf n.
void RecordEntrySlots(int* n, int* colptr, int* rowind, int* invPerm, int* columnStart, int* subscriptStart,
                      int* subscripts, int* entryStart, int* entryRow, int* entrySource, int* slotOf, int* slots,
                      int* unplaced)
{
    const int order = *n;
    // 1-based views of the arrays of L and of the work arrays.
    const int* const oldToNew = invPerm - 1;
    const int* const colStart = columnStart - 1;
    const int* const subStart = subscriptStart - 1;
    const int* const sub = subscripts - 1;
    int* const filedFrom = entryStart - 1;
    int* const slot = slotOf - 1;

    // Calls visit(p, lo, hi) for every off-diagonal entry p, in column and
    // position order, with lo and hi the new numbers of its column and row,
    // the smaller first; a repeated diagonal has lo equal to hi.
    auto forEachEntry = [&](auto visit) {
        for (int j = 1; j <= order; ++j) {
            const int jn = oldToNew[j];
            for (int p = colptr[j - 1]; p < colptr[j] - 1; ++p) {
                const int rn = oldToNew[rowind[p]];
                visit(p, rn < jn ? rn : jn, rn < jn ? jn : rn);
            }
        }
    };

    FileEntriesByColumn(order, forEachEntry, filedFrom, entryRow, entrySource);
    for (int j = 1; j <= order; ++j) {
        slots[colptr[j] - 1] = -oldToNew[j];
    }

    // Positions only grow from column to column, so a slot recorded before
    // column k's first position belongs to an earlier column; row k itself,
    // a repeated diagonal's, is recorded by earlier columns only.
    for (int v = 1; v <= order; ++v) {
        slot[v] = 0;
    }
    int missing = 0;
    int filed = 0;
    for (int k = 1; k <= order; ++k) {
        const int first = colStart[k];
        if (filed < filedFrom[k]) {
            const int* const rows = sub + subStart[k] - first;
            for (int q = first; q < colStart[k + 1]; ++q) {
                slot[rows[q]] = q;
            }
        }
        for (; filed < filedFrom[k]; ++filed) {
            const int q = slot[entryRow[filed]];
            const bool placed = q >= first;
            slots[entrySource[filed]] = placed ? q : 0;
            missing += placed ? 0 : 1;
        }
    }
    *unplaced = missing;
}
