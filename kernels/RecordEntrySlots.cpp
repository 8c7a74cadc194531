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
// (a repeated diagonal, or one outside the structure), counted in the
// result.
int RecordEntrySlots(const UpperTriangle& a, const FactorStructure& structure, const EntryFilingWork& work,
                     int* slots)
{
    const int order = a.order;
    const OneBased<const int> oldToNew = structure.invPerm;

    // Calls visit(p, lo, hi) for every off-diagonal entry p, in column and
    // position order, with lo and hi the new numbers of its column and row,
    // the smaller first; a repeated diagonal has lo equal to hi.
    auto forEachEntry = [&](auto visit) {
        for (int j = 1; j <= order; ++j) {
            const int jn = oldToNew[j];
            for (int p = a.FirstEntry(j); p < a.DiagonalEntry(j); ++p) {
                const int rn = oldToNew[a.rowind[p]];
                visit(p, rn < jn ? rn : jn, rn < jn ? jn : rn);
            }
        }
    };

    const OneBased<int> filedFrom(work.entryStart);
    FileEntriesByColumn(order, forEachEntry, filedFrom, work.entryRow, work.entrySource, work.entryCapacity);
    for (int j = 1; j <= order; ++j) {
        slots[a.DiagonalEntry(j)] = -oldToNew[j];
    }

    // Row k itself, a repeated diagonal's, is recorded by earlier columns only.
    int missing = 0;
    PlaceFiledEntries<false>(
        structure, filedFrom, work.entryRow, work.entrySource, OneBased<int>(work.slotOf), [](int) {},
        [&](int source, int q) {
            slots[source] = q;
            missing += q != 0 ? 0 : 1;
        });
    return missing;
}
