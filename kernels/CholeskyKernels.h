#pragma once

#include "FactorSchedule.h"
#include "FactorStorage.h"
#include "InputViews.h"

// The sparse Cholesky kernels: free routines that allocate nothing, throw
// nothing and call nothing but the math kernel's primitives.
//
// Five routines (BuildAdjacency, SymbolicFactorize, LoadValues,
// NumericFactorize, SolveFactored) keep the form of a Fortran-style
// numerical library, every scalar and array by address, 1-based contents
// and a status flag: they are the readable reference that the other
// kernels must equal. Every other kernel takes views of what it
// reads (the factor storage of FactorStorage.h, the inputs of InputViews.h,
// the schedule of FactorSchedule.h), read only except the values it is
// there to write, and one work struct naming its work arrays: plain arrays
// counted from 0, of the sizes given beside them, whose contents carry no
// meaning on entry or on return.

// Symmetric adjacency structure of the graph of the upper triangle given by
// 0-based colptr and 1-based rowind (diagonal last in each column). On entry
// adjCount holds the capacity of adjList; on return the entries written.
void BuildAdjacency(const int* n, const int* nnz, const int* colptr, const int* rowind, int* adjCount,
                    int* adjStart, int* adjList);

// Compressed-subscript structure of L for the ordering perm/invPerm. On entry
// subscriptCount holds the capacity of subscripts; status 1 when it is too small.
void SymbolicFactorize(const int* n, const int* adjStart, const int* adjList, const int* perm, const int* invPerm,
                       int* columnStart, int* factorNonzeros, int* subscriptStart, int* subscripts,
                       int* subscriptCount, int* reachLink, int* mergeLink, int* marker, int* status);

// Where the symbolic phase writes the structure of L: columnStart and
// subscriptStart n + 1 ints each, subscripts subscriptCapacity + 1.
struct StructureArrays {
    int* columnStart;
    int* subscriptStart;
    int* subscripts;
    int subscriptCapacity;
};

// SymbolicFactorize's work arrays, and listedIn for the merging form: n ints each.
struct SymbolicWork {
    int* reachLink;
    int* mergeLink;
    int* marker;
    int* listedIn;
};

// SymbolicFactorize with the same results, merging the feeding columns of a
// column before its matrix rows. Returns SymbolicFactorize's status; on
// success factorNonzeros and subscriptCount receive its counts.
int SymbolicFactorizeByMerging(const OrderedGraph& graph, const StructureArrays& structure, const SymbolicWork& work,
                               int& factorNonzeros, int& subscriptCount);

// Scatters the values of A (colptr shifted to 1-based positions) into the
// factor storage in the new numbering; status -1 when an entry has no slot.
void LoadValues(const int* n, const int* factorNonzeros, const int* colptr, const int* rowind, const double* values,
                const int* invPerm, const int* columnStart, const int* subscriptStart, const int* subscripts,
                double* factorValues, double* diagonal, int* status);

// The work of the loaders that file the entries of A by their new column:
// entryStart n + 1 ints, entryRow and entrySource entryCapacity ints each (at
// least the off-diagonal entries of A), slotOf n ints.
struct EntryFilingWork {
    int* entryStart;
    int* entryRow;
    int* entrySource;
    long long entryCapacity;
    int* slotOf;
};

// LoadValues' results without a search per entry: the entries are filed by
// their new column first, then each column of L is zeroed and filled in one
// pass. Returns LoadValues' status.
int LoadValuesByColumn(const UpperTriangle& a, const FactorStructure& structure, const FactorValuesView& values,
                       const EntryFilingWork& work);

// Left-looking Cholesky factorization in place; status 1 at the first pivot
// that is not positive, whose column (new numbering) failedColumn receives.
void NumericFactorize(const int* n, const int* columnStart, double* factorValues, const int* subscriptStart,
                      const int* subscripts, double* diagonal, int* columnLink, int* nextEntry, double* updateSum,
                      int* status, int* failedColumn);

// The work arrays of the list walk of NumericFactorize: n entries each.
struct ListWalkWork {
    int* columnLink;
    int* nextEntry;
    double* updateSum;
};

// NumericFactorize, bit for bit, applying the consecutive columns of each
// walk that share their remaining rows together (on wide vectors when
// wideVectors is set, only where e_widevectors() is 1); for factors that
// keep no schedule. Returns the first column (new numbering) whose pivot is
// not positive, or 0.
int NumericFactorizeGrouped(const FactorStructure& structure, const FactorValuesView& values, bool wideVectors,
                            const ListWalkWork& work);

// Column counts of L for the graph's ordering, from the elimination tree,
// without building the structure: factorNonzeros receives the off-diagonal
// entries of L and subscriptBound the most compressed subscripts that
// SymbolicFactorize can use for this ordering. Returns 1 when either passes
// 2^31 - 2, else 0.
struct ColumnCountWork {
    int* parent;  // each of the eight n ints
    int* ancestor;
    int* postIndex;
    int* postNode;
    int* firstDescendant;
    int* lastPost;
    int* previousLeaf;
    int* columnCount;
};
int CountFactorColumns(const OrderedGraph& graph, const ColumnCountWork& work, int& factorNonzeros,
                       int& subscriptBound);

// The off-diagonal entries of A that have no slot in the structure of L.
int CountUnplacedEntries(const UpperTriangle& a, const FactorStructure& structure);

// The work arrays of the walks by cursors over the rows of L: n ints each.
struct CursorWork {
    int* cursor;
    int* rowSlot;
};

// CountUnplacedEntries in one pass over the rows of L, walking the columns
// of A in the new numbering.
int CountUnplacedByCursors(const UpperTriangle& a, const FactorStructure& structure, const CursorWork& work);

// LoadValues, with the same result, for A whose every entry has a slot, by
// the walk of CountUnplacedByCursors; entriesBelow counts the entries below
// the diagonal. Returns the entries dropped for want of a slot.
int LoadValuesByCursors(const UpperTriangle& a, int entriesBelow, const FactorStructure& structure,
                        const FactorValuesView& values, const CursorWork& work);

// The slot of every entry of A in LoadValues' placement, found by filing the
// entries by their new column: > 0 the 1-based position in the factor
// values, < 0 minus the new number of a diagonal entry, 0 for an entry
// without one. slots holds colptr(n) entries. Returns the entries without a
// slot.
int RecordEntrySlots(const UpperTriangle& a, const FactorStructure& structure, const EntryFilingWork& work,
                     int* slots);

// LoadValues' result for a pattern of `entries` entries whose slots
// RecordEntrySlots gave: each value stored at its entry's slot, everything
// else of the factor zero.
void LoadValuesBySlots(const double* values, int entries, const int* slots, const FactorStructure& structure,
                       const FactorValuesView& factor);

// The work arrays of NumericFactorizeBlocked: n entries each.
struct ScheduledFactorWork {
    int* nextEntry;
    double* updateSum;
    double* runMultiplier;
    int* runOffset;
    int* runCursor;
};


// The rows of a block of NumericFactorizeBlocked's packed chains: two
// vectors of 8 doubles, enough sums side by side to hide the adder's
// latency, while a block's lines of a walk of 4,000 columns (512 KB) stay in
// a 1 MB second-level cache.
constexpr int PackedBlockRows = 16;

// The blocks whose lines the packed chains fill in one pass, each into a
// copy of its own: a source's values of consecutive blocks lie side by side
// in the factor, so one read of them serves several blocks, where a pass
// per block waits on the memory for every line.
constexpr int PackedPassBlocks = 4;

// The work of the packed chains. nextEntry is NumericFactorizeBlocked's;
// laneOf, firstPosition and singleLine hold n ints each, slotUsed one byte
// per slot of the schedule's runColumns; firstPosition and singleLine are -1
// and slotUsed 0 throughout on entry and on return (the others may hold
// anything). A sub-panel takes at most targetCapacity targets,
// entryCapacity entries of their walks, runCapacity runs and lineCapacity
// lines; the capacities must hold any one target (its walk's columns and
// runs). Sizes: lineColumn, lineCursor and lineNext lineCapacity ints
// each, lineBlock and filledLines PackedPassBlocks * lineCapacity ints,
// filledCount PackedPassBlocks ints, packed PackedPassBlocks *
// PackedBlockRows * lineCapacity doubles (64-byte aligned for speed, not for
// the results); entryPosition
// entryCapacity ints, multiplier entryCapacity doubles; runBegin
// runCapacity + 1 ints; runLine, runStep, intervalLow, intervalHigh,
// intervalOrder, rangeLow, rangeHigh and rangeLine runCapacity ints; targetRun
// targetCapacity + 1 ints, targetLines targetCapacity ints and reciprocal
// targetCapacity doubles; bucketHead n / PackedBlockRows + 2 ints.
struct PackedChainWork {
    int* nextEntry;
    int* laneOf;
    int* firstPosition;
    int* singleLine;
    unsigned char* slotUsed;
    int targetCapacity;
    int entryCapacity;
    int runCapacity;
    int lineCapacity;
    int* lineColumn;
    int* lineBlock;
    int* lineCursor;
    int* lineNext;
    int* filledLines;
    int* filledCount;
    double* packed;
    int* entryPosition;
    double* multiplier;
    int* runBegin;
    int* runLine;
    int* runStep;
    int* rangeLow;
    int* rangeHigh;
    int* rangeLine;
    int* intervalLow;
    int* intervalHigh;
    int* intervalOrder;
    int* targetRun;
    int* targetLines;
    double* reciprocal;
    int* bucketHead;
};

// Targets first .. last of NumericFactorizeBlocked, whose columns nest
// (column j holds row j + 1 and then column j + 1's rows), bit for bit as
// the reference computes them: in sub-panels of targets, rows in blocks of
// PackedBlockRows, each block of every source packed once into a line read
// by all the sub-panel's targets (PackedChainPasses.h). On vectors of 8
// doubles when vectors is 2, of 4 when 1, portable ones when 0 (each only up
// to what InterleavedSolveVectors() gives). nextEntry on entry as the
// reference leaves it before target first, on return as before target last
// + 1. Returns the first column whose pivot is not positive, or 0.
int FactorNestedChainPacked(const FactorStructure& structure, const FactorValuesView& values,
                            const ScheduleView& schedule, int first, int last, int vectors,
                            const PackedChainWork& work);

// The capacities of PackedChainWork for sub-panels of up to `targets`
// targets that hold any target of the schedule: entries and runs for
// `targets` of the longest walks but at most entryBudget (never less than
// one longest walk), lines for twice the longest walk and the targets. Zero
// capacities when no walk covers fromEntries entries of L (its columns
// times the target's rows: then NumericFactorizeBlocked packs no chain with
// that fromEntries) or a count would pass INT_MAX / 2.
struct PackedChainSizes {
    int targetCapacity = 0;
    int entryCapacity = 0;
    int runCapacity = 0;
    int lineCapacity = 0;
};
PackedChainSizes SizePackedChains(const FactorStructure& structure, const ScheduleView& schedule, int targets,
                                  long long entryBudget, long long fromEntries);

// Which nested chains NumericFactorizeBlocked packs (FactorNestedChainPacked):
// those of at least minTargets targets one of whose walks covers at least
// fromEntries entries of L (its columns times the target's rows), on
// vectors (as FactorNestedChainPacked takes them), with that work.
struct ChainPacking {
    int minTargets;
    long long fromEntries;
    int vectors;
    PackedChainWork work;
};

// NumericFactorize on the runs of a recorded schedule (FactorSchedule.h), bit
// for bit the same. Chains of nested targets go packed as packing says
// (none when it is null); of the other targets, one whose walk covers at
// least panelFrom entries of L (the solver passes KernelPolicy.h's
// PanelWalkEntries) is worked in a panel with the nested targets after it;
// wideVectors applies the runs with e_dmaxpyiw (only where e_widevectors()
// is 1). Returns the first column whose pivot is not positive, or 0.
int NumericFactorizeBlocked(const FactorStructure& structure, const FactorValuesView& values,
                            const ScheduleView& schedule, int panelFrom, bool wideVectors,
                            const ScheduledFactorWork& work, const ChainPacking* packing);

// Solves L L^T x = b in place for rhsCount right-hand sides stored one after
// another in rhsBlock, n entries each, in the new numbering.
void SolveFactored(const int* n, const int* rhsCount, const int* columnStart, const double* factorValues,
                   const int* subscriptStart, const int* subscripts, const double* diagonal, double* rhsBlock);

// The most right-hand sides SolveFactoredInterleaved takes in one block.
constexpr int MaxInterleavedRhs = 8;

// SolveFactored, bit for bit, for 1 .. MaxInterleavedRhs right-hand sides
// stored side by side: entry i of vector r in element (i - 1) * rhsCount + r - 1;
// on pairs of doubles when wideVectors is 0, on vectors of 4 when it is 1 and
// of 8 when it is 2 (each only up to what InterleavedSolveVectors() gives).
// The backward pass takes its columns in the order of OrderBackwardColumns
// where backwardOrder is given, else from the last to the first.
void SolveFactoredInterleaved(const FactorStructure& structure, const ConstFactorValuesView& values, int rhsCount,
                              int wideVectors, const int* backwardOrder, double* rhsBlock);

// The work arrays of OrderBackwardColumns: n ints each.
struct BackwardOrderWork {
    int* childHead;
    int* nextChild;
};

// An order of the columns for the backward substitution in which two
// independent columns are worked together wherever the elimination tree
// allows (see the file); order receives n entries. Assumes the storage of a
// SymbolicFactorize.
void OrderBackwardColumns(const FactorStructure& structure, int* order, const BackwardOrderWork& work);

// The widest vectors this build and processor run SolveFactoredInterleaved
// on: 2 for vectors of 8 doubles, 1 for vectors of 4, 0 for pairs.
int InterleavedSolveVectors();
