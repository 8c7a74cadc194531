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
// solver's input checks make sure, so that at most colptr(n) entries are
// filed. Entries without a slot, numbers outside 1..n and columns that are
// empty or outside 0..colptr(n) are skipped, and the result is -1, as
// LoadValues' status.
int LoadValuesByColumn(const UpperTriangle& a, const FactorStructure& structure, const FactorValuesView& values,
                       const EntryFilingWork& work)
{
    const int order = a.order;
    if (order < 1) {
        int stride = 1;
        e_dzero(&structure.factorNonzeros, values.factorValues.Data(), &stride);
        return 0;
    }
    const OneBased<const int> oldToNew = structure.invPerm;
    const OneBased<double> factor = values.factorValues;
    const OneBased<double> diag = values.diagonal;

    const int storedEnd = a.colptr[order];
    auto newNumber = [&](int old) { return old >= 1 && old <= order ? oldToNew[old] : 0; };
    auto columnReadable = [&](int first, int end, int jn) {
        return first >= 0 && first < end && end <= storedEnd && jn >= 1 && jn <= order;
    };
    bool allPlaced = a.colptr[0] == 0;

    // Calls visit(p, lo, hi) for every off-diagonal entry p (0-based) that
    // names column lo and row hi of L, in column and position order, and sets
    // each readable column's diagonal; anything else leaves allPlaced false.
    // Both passes of the filing take the same entries.
    auto forEachEntry = [&](auto visit) {
        for (int j = 1; j <= order; ++j) {
            const int first = a.colptr[j - 1];
            const int end = a.colptr[j];
            const int jn = newNumber(j);
            if (!columnReadable(first, end, jn)) {
                allPlaced = false;
                continue;
            }
            for (int p = first; p < end - 1; ++p) {
                const int rn = newNumber(a.rowind[p]);
                const int lo = rn < jn ? rn : jn;
                const int hi = rn < jn ? jn : rn;
                if (lo < 1 || hi > order) {
                    allPlaced = false;
                    continue;
                }
                visit(p, lo, hi);
            }
            diag[jn] = a.values[end - 1];
        }
    };

    const OneBased<int> filedFrom(work.entryStart);
    FileEntriesByColumn(order, forEachEntry, filedFrom, work.entryRow, work.entrySource, work.entryCapacity);
    PlaceFiledEntries<true>(
        structure, filedFrom, work.entryRow, work.entrySource, OneBased<int>(work.slotOf),
        [&](int q) { factor[q] = 0.0; },
        [&](int source, int q) {
            if (q != 0) {
                factor[q] = a.values[source];
            } else {
                allPlaced = false;
            }
        });
    return allPlaced ? 0 : -1;
}
