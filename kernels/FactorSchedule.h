#pragma once

// The update schedule of the left-looking factorization, recorded once per
// structure of L. NumericFactorize finds the earlier columns that update
// column k by walking k's linked list (last joined, first walked); the
// schedule lists the same columns in the same order, grouped into runs:
// consecutive columns of the walk that share the stretch of subscripts from
// row k down (as the columns of a supernode do). A run is applied as one
// matrix-vector product, and the numeric phase chases no links.
//
//   runStart(k)       runs of target column k are runStart(k) .. runStart(k+1) - 1
//                     (n + 1 entries; runStart(1) = 1)
//   runFirst(r)       position in runColumns of the first column of run r in walk order
//   runCount(r)       its number of columns, signed: > 0 the columns are read from
//                     runFirst forwards in runColumns, < 0 backwards
//   runRow(r)         position in subscripts of row k in the stretch the run shares;
//                     column c of the run holds L(k,c) at position
//                     columnStart(c) + runRow(r) - subscriptStart(c) of factorValues,
//                     followed by its entries in rows subscripts(runRow(r) + 1 ..)
//                     up to the end of the column
//   runColumns        column numbers; runs of later targets reuse the slots of
//                     earlier ones, read in the other direction or extended
//
// All contents are 1-based like the factor storage. The schedule depends only
// on columnStart, subscriptStart and subscripts.

// The schedule as a solver keeps it: its sizes and arrays (null until recorded).
struct ScheduleStorage {
    int runTotal = 0;
    int columnSlots = 0;
    int* runStart = nullptr;
    int* runFirst = nullptr;
    int* runCount = nullptr;
    int* runRow = nullptr;
    int* runColumns = nullptr;

    bool Recorded() const { return runStart != nullptr; }
};

// Counting pass: the number of runs (runTotal) and of runColumns slots
// (columnSlots) that FillFactorSchedule writes. status 1 when a count would
// pass INT_MAX. The seven work arrays hold n ints each.
void CountFactorSchedule(int* n, int* columnStart, int* subscriptStart, int* subscripts, int* runTotal,
                         int* columnSlots, int* listHead, int* nodeLink, int* nodeFirst, int* nodeCount,
                         int* nodeRow, int* nodeRoomLow, int* nodeRoomHigh, int* status);

// Filling pass into arrays of the sizes the counting pass gave (runStart n+1,
// runFirst, runCount and runRow runTotal, runColumns columnSlots entries),
// with the same work arrays.
void FillFactorSchedule(int* n, int* columnStart, int* subscriptStart, int* subscripts, int* runStart,
                        int* runFirst, int* runCount, int* runRow, int* runColumns, int* listHead, int* nodeLink,
                        int* nodeFirst, int* nodeCount, int* nodeRow, int* nodeRoomLow, int* nodeRoomHigh);
