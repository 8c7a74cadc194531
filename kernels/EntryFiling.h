#pragma once

#include "FactorStorage.h"
#include "ZevraAssert.h"

// The two halves of the loaders that place the entries of A column by column
// of L (LoadValuesByColumn, RecordEntrySlots).

// A stable counting sort of the off-diagonal entries of A by their new
// column. forEachEntry(visit) must call visit(p, lo, hi) for the same
// entries, in the same order, each time it runs: p the entry's position, lo
// and hi the new numbers of its column and row, the smaller first (1 ..
// order). The entries of column k are then filed at entryRow and
// entrySource (their hi and p) from filedFrom(k - 1) to filedFrom(k) - 1,
// counted from 0, with filedFrom(0) taken as 0: filedFrom is a 1-based view
// of order + 1 ints, and entries that meet in one column keep their order.
// entryRow and entrySource hold capacity ints each.
template <class ForEachEntry>
void FileEntriesByColumn(int order, ForEachEntry forEachEntry, OneBased<int> filedFrom, int* entryRow,
                         int* entrySource, long long capacity)
{
    // Entries per new column, counted one element ahead; then where each
    // column's entries start.
    for (int k = 1; k <= order + 1; ++k) {
        filedFrom[k] = 0;
    }
    forEachEntry([&](int, int lo, int) { ++filedFrom[lo + 1]; });
    for (int k = 2; k <= order; ++k) {
        filedFrom[k] += filedFrom[k - 1];
    }
    // Filing; afterwards filedFrom(k) is where column k's entries end.
    ZEVRA_ASSERT(order < 1 || filedFrom[order] + static_cast<long long>(filedFrom[order + 1]) <= capacity);
    forEachEntry([&](int p, int lo, int hi) {
        const int s = filedFrom[lo]++;
        entryRow[s] = hi;
        entrySource[s] = p;
    });
}

// The columns of L in order, after the filing: slot(row) (a 1-based view of
// n ints) records the position of each row of the column, and each entry
// filed under the column is handed to place(source, q), q the position of
// its row or 0 when the column has no such row. Positions only grow from
// column to column, so a slot recorded before the column's first position
// belongs to an earlier column. A column without filed entries is walked
// only when AllPositions, so that visitPosition(q) sees every position of L,
// each before its row's slot is recorded.
template <bool AllPositions, class VisitPosition, class Place>
void PlaceFiledEntries(const FactorStructure& structure, OneBased<const int> filedFrom, const int* entryRow,
                       const int* entrySource, OneBased<int> slot, VisitPosition visitPosition, Place place)
{
    const int order = structure.order;
    for (int v = 1; v <= order; ++v) {
        slot[v] = 0;
    }
    int filed = 0;
    for (int k = 1; k <= order; ++k) {
        const int first = structure.columnStart[k];
        if (AllPositions || filed < filedFrom[k]) {
            const int end = structure.columnStart[k + 1];
            // The row of the entry at position q is subscripts(q + rowShift).
            const int rowShift = structure.subscriptStart[k] - first;
            for (int q = first; q < end; ++q) {
                visitPosition(q);
                slot[structure.subscripts[q + rowShift]] = q;
            }
        }
        for (; filed < filedFrom[k]; ++filed) {
            const int q = slot[entryRow[filed]];
            place(entrySource[filed], q >= first ? q : 0);
        }
    }
}
