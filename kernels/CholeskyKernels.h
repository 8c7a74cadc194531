#pragma once

// The sparse Cholesky kernels. Free routines in the manner of a Fortran-style
// numerical library: every scalar and array by address, 1-based contents,
// no allocation, nothing thrown. The factor storage they share is described
// in FactorStorage.h.

// Symmetric adjacency structure of the graph of the upper triangle given by
// 0-based colptr and 1-based rowind (diagonal last in each column). On entry
// adjCount holds the capacity of adjList; on return the entries written.
void BuildAdjacency(int* n, int* nnz, int* colptr, int* rowind, int* adjCount, int* adjStart, int* adjList);

// Compressed-subscript structure of L for the ordering perm/invPerm. On entry
// subscriptCount holds the capacity of subscripts; status 1 when it is too small.
void SymbolicFactorize(int* n, int* adjStart, int* adjList, int* perm, int* invPerm, int* columnStart,
                       int* factorNonzeros, int* subscriptStart, int* subscripts, int* subscriptCount,
                       int* reachLink, int* mergeLink, int* marker, int* status);

// SymbolicFactorize with the same results, merging the feeding columns of a
// column before its matrix rows; one more work array, listedIn, of n ints.
void SymbolicFactorizeByMerging(int* n, int* adjStart, int* adjList, int* perm, int* invPerm, int* columnStart,
                                int* factorNonzeros, int* subscriptStart, int* subscripts, int* subscriptCount,
                                int* reachLink, int* mergeLink, int* marker, int* listedIn, int* status);

// Scatters the values of A (colptr shifted to 1-based positions) into the
// factor storage in the new numbering; status -1 when an entry has no slot.
void LoadValues(int* n, int* factorNonzeros, int* colptr, int* rowind, double* values, int* invPerm,
                int* columnStart, int* subscriptStart, int* subscripts, double* factorValues, double* diagonal,
                int* status);

// LoadValues' results without a search per entry: the entries are filed by
// their new column first, then each column of L is zeroed and filled in one
// pass. Work arrays: entryStart n + 1 ints, entryRow and entrySource
// colptr(n+1) - 1 ints each, slotOf n ints.
void LoadValuesByColumn(int* n, int* factorNonzeros, int* colptr, int* rowind, double* values, int* invPerm,
                        int* columnStart, int* subscriptStart, int* subscripts, double* factorValues,
                        double* diagonal, int* entryStart, int* entryRow, int* entrySource, int* slotOf,
                        int* status);

// The off-diagonal entries of A per column from which the solver loads by
// column. LoadValues searches each entry's slot from the start of its column
// of L: cheap where the columns hold few entries of A, as on meshes and grids,
// whose entries sit near the top of their columns, and where the filing's two
// extra passes over A cost more than they save (2D grids of 300^2 to 1000^2
// and the 3D 7-point grid, 2 to 4 entries per column, load in 53 to 88 % of
// the time by searching). With more entries per column the
// searches go deep (bcsstk13, 21 entries: 1.2 ms searching, 0.3 ms filed;
// dwt_992, 8: 0.16 against 0.05 ms; the 3D 27-point grid, 13: 10 against 6.4 ms).
constexpr int LoadByColumnEntries = 5;

// Whether the solver loads A (storedEntries entries, the diagonal included)
// with LoadValuesByColumn rather than LoadValues.
inline bool LoadByColumnWanted(int n, long long storedEntries)
{
    return storedEntries - n >= static_cast<long long>(LoadByColumnEntries) * n;
}

// Left-looking Cholesky factorization in place; status 1 at the first pivot
// that is not positive. The second form also names that column (new
// numbering) in failedColumn, which it writes only on failure.
void NumericFactorize(int* n, int* columnStart, double* factorValues, int* subscriptStart, int* subscripts,
                      double* diagonal, int* columnLink, int* nextEntry, double* updateSum, int* status);
void NumericFactorize(int* n, int* columnStart, double* factorValues, int* subscriptStart, int* subscripts,
                      double* diagonal, int* columnLink, int* nextEntry, double* updateSum, int* status,
                      int* failedColumn);

// NumericFactorize, bit for bit and with the same work arrays, applying
// the consecutive columns of each walk that share their remaining rows
// together (on wide vectors when wideVectors is 1, only where
// e_widevectors() is 1); for factors that keep no schedule.
void NumericFactorizeGrouped(int* n, int* columnStart, double* factorValues, int* subscriptStart, int* subscripts,
                             double* diagonal, int* wideVectors, int* columnLink, int* nextEntry, double* updateSum,
                             int* status, int* failedColumn);

// Column counts of L for the ordering perm/invPerm, from the elimination tree,
// without building the structure: factorNonzeros receives the off-diagonal
// entries of L and subscriptBound the most compressed subscripts that
// SymbolicFactorize can use for this ordering. Status 1 when either passes
// 2^31 - 2. Eight work arrays of n ints.
void CountFactorColumns(int* n, int* adjStart, int* adjList, int* perm, int* invPerm, int* factorNonzeros,
                        int* subscriptBound, int* parent, int* ancestor, int* postIndex, int* postNode,
                        int* firstDescendant, int* lastPost, int* previousLeaf, int* columnCount, int* status);

// Counts the off-diagonal entries of A (0-based colptr) that have no slot in
// the structure of L; nothing is written but unplaced.
void CountUnplacedEntries(int* n, int* colptr, int* rowind, int* invPerm, int* columnStart, int* subscriptStart,
                          int* subscripts, int* unplaced);

// CountUnplacedEntries in one pass over the rows of L, walking the columns
// of A in the new numbering; cursor and rowSlot are n ints of work.
void CountUnplacedByCursors(int* n, int* colptr, int* rowind, int* perm, int* invPerm, int* columnStart,
                            int* subscriptStart, int* subscripts, int* cursor, int* rowSlot, int* unplaced);

// LoadValues, with the same result, for A (0-based colptr) whose every entry
// has a slot, by the walk of CountUnplacedByCursors; entriesBelow counts the
// entries below the diagonal, unplaced receives those dropped for want of a
// slot. Same work arrays.
void LoadValuesByCursors(int* n, int* factorNonzeros, int* colptr, int* rowind, double* values, int* perm,
                         int* invPerm, int* columnStart, int* subscriptStart, int* subscripts, double* factorValues,
                         double* diagonal, int* entriesBelow, int* cursor, int* rowSlot, int* unplaced);

// The slot of every entry of A (0-based colptr) in LoadValues' placement,
// found by filing the entries by their new column: > 0 the 1-based position
// in the factor values, < 0 minus the new number of a diagonal entry, 0
// (counted in unplaced) for an entry without one. slots holds colptr(n)
// entries. Work: entryStart n + 1 ints, entryRow and entrySource colptr(n) - n
// each, slotOf n.
void RecordEntrySlots(int* n, int* colptr, int* rowind, int* invPerm, int* columnStart, int* subscriptStart,
                      int* subscripts, int* entryStart, int* entryRow, int* entrySource, int* slotOf, int* slots,
                      int* unplaced);

// LoadValues' result for a pattern whose entries all have the slots that
// RecordEntrySlots gave them: each value stored at its entry's slot,
// everything else of the factor zero.
void LoadValuesBySlots(int* factorNonzeros, int* entries, int* slots, double* values, double* factorValues,
                       double* diagonal);

// NumericFactorize on the runs of a recorded schedule (FactorSchedule.h), bit
// for bit the same; status 1 and failedColumn k at the first pivot that is
// not positive. A target whose walk covers at least panelFrom entries of L
// is worked in a panel with the nested targets after it; wideVectors 1 applies
// the runs with e_dmaxpyiw (only where e_widevectors() is 1). Work: nextEntry,
// runOffset and runCursor n ints, updateSum and runMultiplier n doubles.
void NumericFactorizeBlocked(int* n, int* columnStart, double* factorValues, int* subscriptStart, int* subscripts,
                             double* diagonal, int* runStart, int* runList, int* runColumns, int* panelFrom,
                             int* wideVectors, int* nextEntry, double* updateSum, double* runMultiplier, int* runOffset,
                             int* runCursor, int* status, int* failedColumn);

// The panelFrom the solver passes: 2^21 entries, 16 MB of a target's sources,
// about half the last-level cache of the machines measured; a walk that
// large no longer stays in cache from one target to the next.
constexpr int PanelWalkEntries = 1 << 21;

// Solves L L^T x = b in place for rhsCount right-hand sides stored one after
// another in rhsBlock, n entries each, in the new numbering.
void SolveFactored(int* n, int* rhsCount, int* columnStart, double* factorValues, int* subscriptStart,
                   int* subscripts, double* diagonal, double* rhsBlock);

// The most right-hand sides SolveFactoredInterleaved takes in one block.
constexpr int MaxInterleavedRhs = 8;

// SolveFactored, bit for bit, for 1 .. MaxInterleavedRhs right-hand sides
// stored side by side: entry i of vector r in element (i - 1) * rhsCount + r - 1;
// on pairs of doubles when wideVectors is 0, on vectors of 4 when it is 1 and
// of 8 when it is 2 (each only up to what InterleavedSolveVectors() gives).
// The backward pass takes its columns in the order of OrderBackwardColumns
// where backwardOrder is given, else from the last to the first.
void SolveFactoredInterleaved(int* n, int* rhsCount, int* columnStart, double* factorValues, int* subscriptStart,
                              int* subscripts, double* diagonal, int* wideVectors, int* backwardOrder,
                              double* rhsBlock);

// An order of the columns for the backward substitution in which two
// independent columns are worked together wherever the elimination tree
// allows (see the file); order receives n entries, childHead and nextChild
// are work arrays of n entries. Assumes the storage of a SymbolicFactorize.
void OrderBackwardColumns(int* n, int* columnStart, int* subscriptStart, int* subscripts, int* order, int* childHead,
                          int* nextChild);

// The widest vectors this build and processor run SolveFactoredInterleaved
// on: 2 for vectors of 8 doubles, 1 for vectors of 4, 0 for pairs.
int InterleavedSolveVectors();
