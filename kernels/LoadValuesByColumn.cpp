#include "CholeskyKernels.h"

#include "EntryFiling.h"
#include "SparseBlas.h"

// LoadValues with the same results, status included, without a search per
// entry. A counting sort (a count, then the filing, stable, so entries that
// meet in one slot keep their order and the last still wins) files every
// entry that has a place under its new column min(row, column); then the
// columns of L are walked in order, each column's values zeroed while
// slotOf(row) records the row's position, and the column's filed entries put
// into place. The values of L are so written front to back once. Assumes
// columnStart from SymbolicFactorize (the columns cover positions 1 ..
// factorNonzeros in order) and column pointers that increase, as the
// solver's input checks make sure, so that at most colptr(n+1) - 1 entries
// are filed; entryStart holds n + 1 ints, entryRow and entrySource
// colptr(n+1) - 1 each, slotOf n.
void LoadValuesByColumn(int* n, int* factorNonzeros, int* colptr, int* rowind, double* values, int* invPerm,
                        int* columnStart, int* subscriptStart, int* subscripts, double* factorValues,
                        double* diagonal, int* entryStart, int* entryRow, int* entrySource, int* slotOf,
                        int* status)
{
    *status = 0;
    const int order = *n;
    if (order < 1) {
        int stride = 1;
        e_dzero(factorNonzeros, factorValues, &stride);
        return;
    }

    // 1-based views of every array.
    const int* const columnEntries = colptr - 1;
    const int* const row = rowind - 1;
    const double* const value = values - 1;
    const int* const oldToNew = invPerm - 1;
    const int* const colStart = columnStart - 1;
    const int* const subStart = subscriptStart - 1;
    const int* const sub = subscripts - 1;
    double* const factor = factorValues - 1;
    double* const diag = diagonal - 1;
    int* const filedFrom = entryStart - 1;
    int* const slot = slotOf - 1;

    const int storedEnd = columnEntries[order + 1];
    auto newNumber = [&](int old) { return old >= 1 && old <= order ? oldToNew[old] : 0; };
    auto columnReadable = [&](int first, int end, int jn) {
        return first >= 1 && first < end && end <= storedEnd && jn >= 1 && jn <= order;
    };
    bool allPlaced = columnEntries[1] == 1;

    // Calls visit(p, lo, hi) for every off-diagonal entry p that names
    // column lo and row hi of L, in column and position order, and sets each
    // readable column's diagonal; anything else leaves allPlaced false. Both
    // passes of the filing take the same entries.
    auto forEachEntry = [&](auto visit) {
        for (int j = 1; j <= order; ++j) {
            const int first = columnEntries[j];
            const int end = columnEntries[j + 1];
            const int jn = newNumber(j);
            if (!columnReadable(first, end, jn)) {
                allPlaced = false;
                continue;
            }
            for (int p = first; p < end - 1; ++p) {
                const int rn = newNumber(row[p]);
                const int lo = rn < jn ? rn : jn;
                const int hi = rn < jn ? jn : rn;
                if (lo < 1 || hi > order) {
                    allPlaced = false;
                    continue;
                }
                visit(p, lo, hi);
            }
            diag[jn] = value[end - 1];
        }
    };

    FileEntriesByColumn(order, forEachEntry, filedFrom, entryRow, entrySource);

    // Positions only grow from column to column, so a slot recorded before
    // column k's first position belongs to an earlier column.
    for (int v = 1; v <= order; ++v) {
        slot[v] = 0;
    }
    int filed = 0;
    for (int k = 1; k <= order; ++k) {
        const int first = colStart[k];
        const int end = colStart[k + 1];
        const int* const rows = sub + subStart[k] - first;
        for (int q = first; q < end; ++q) {
            factor[q] = 0.0;
            slot[rows[q]] = q;
        }
        for (; filed < filedFrom[k]; ++filed) {
            const int q = slot[entryRow[filed]];
            if (q >= first) {
                factor[q] = value[entrySource[filed]];
            } else {
                allPlaced = false;
            }
        }
    }
    if (!allPlaced) {
        *status = -1;
    }
}
