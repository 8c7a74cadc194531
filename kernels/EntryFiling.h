#pragma once

// A stable counting sort of the off-diagonal entries of A by their new
// column, shared by the loaders that place entries column by column.
// forEachEntry(visit) must call visit(p, lo, hi) for the same entries, in
// the same order, each time it runs: p the entry's position, lo and hi the
// new numbers of its column and row, the smaller first (1 .. order). The
// entries of column k are then filed at entryRow and entrySource (their hi
// and p) from filedFrom(k - 1) to filedFrom(k) - 1, counted from 0, with
// filedFrom(0) taken as 0: filedFrom is a 1-based view of order + 1 ints, and
// entries that meet in one column keep their order.
template <class ForEachEntry>
void FileEntriesByColumn(int order, ForEachEntry forEachEntry, int* filedFrom, int* entryRow, int* entrySource)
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
    forEachEntry([&](int p, int lo, int hi) {
        const int s = filedFrom[lo]++;
        entryRow[s] = hi;
        entrySource[s] = p;
    });
}
