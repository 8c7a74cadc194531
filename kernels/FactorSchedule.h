#pragma once

#include "FactorStorage.h"

#include <algorithm>

// The update schedule of the left-looking factorization, recorded once per
// structure of L. NumericFactorize finds the earlier columns that update
// column k by walking k's linked list (last joined, first walked); the
// schedule lists the same columns in the same order, grouped into runs:
// consecutive columns of the walk that share the stretch of subscripts from
// row k down (as the columns of a supernode do). A run is applied as one
// matrix-vector product, and the numeric phase chases no links.
//
//   runStart(k)       the runs of target column k are the entries runStart(k) ..
//                     runStart(k+1) - 1 of runList (n + 1 entries; runStart(1) = 1)
//   runList           per run, in walk order: -c for a run of the one column c;
//                     for a run of several columns, the position in runColumns of
//                     its first column in walk order, then its number of columns,
//                     signed: > 0 the columns are read from there forwards, < 0
//                     backwards
//   runColumns        column numbers; runs of later targets reuse the slots of
//                     earlier ones, read in the other direction or extended
//
// Where row k lies in a run's stretch is not recorded: the numeric phase keeps,
// as NumericFactorize does, the position of each column's next entry, and the
// columns of a run share their rows from k down.
//
// All contents are 1-based like the factor storage. The schedule depends only
// on columnStart, subscriptStart and subscripts.

// The schedule, read only, as the numeric kernel takes it.
struct ScheduleView {
    int listLength = 0;
    int columnSlots = 0;
    OneBased<const int> runStart;
    OneBased<const int> runList;
    OneBased<const int> runColumns;
};

// The schedule as a solver keeps it: its sizes and arrays (null until
// recorded), counted from 0.
struct ScheduleStorage {
    int listLength = 0;
    int columnSlots = 0;
    int* runStart = nullptr;
    int* runList = nullptr;
    int* runColumns = nullptr;

    bool Recorded() const { return runStart != nullptr; }
    // The contents of the schedule from, of the same sizes, for order n.
    void CopyContents(const ScheduleStorage& from, int n) const
    {
        std::copy(from.runStart, from.runStart + n + 1, runStart);
        std::copy(from.runList, from.runList + listLength, runList);
        std::copy(from.runColumns, from.runColumns + columnSlots, runColumns);
    }
    ScheduleView View() const
    {
        ScheduleView view;
        view.listLength = listLength;
        view.columnSlots = columnSlots;
        view.runStart = OneBased<const int>(runStart);
        view.runList = OneBased<const int>(runList);
        view.runColumns = OneBased<const int>(runColumns);
        return view;
    }
};

// Ints per node in the work array nodeRecords of the walk.
constexpr int NodeRecordInts = 8;

// The work of the replays of the list walk: listHead n ints, nodeRecords
// NodeRecordInts * n, and for the staging walk the scratch of scratchCapacity
// ints that the schedule is staged in.
struct ScheduleWalkWork {
    int* listHead;
    int* nodeRecords;
    int* scratch;
    int scratchCapacity;
};

// One replay of the list walk: the sizes of the schedule (its listLength
// entries of runList and columnSlots slots of runColumns, written into
// schedule), and the schedule itself staged in the work's scratch when n + 1
// + columnSlots + listLength <= scratchCapacity. Returns 0 when staged
// (CopyStagedSchedule then moves it into the schedule's arrays), 2 when it
// only counted, 1 when a count would pass INT_MAX.
int StageFactorSchedule(const FactorStructure& structure, const ScheduleWalkWork& work, ScheduleStorage& schedule);

// The schedule staged in the work's scratch into the schedule's arrays of
// n + 1, listLength and columnSlots entries.
void CopyStagedSchedule(int order, const ScheduleWalkWork& work, const ScheduleStorage& schedule);

// A second replay that fills the schedule's arrays of the sizes
// StageFactorSchedule counted, with the same work arrays (the scratch is not
// used): for a schedule that the scratch could not hold.
void FillFactorSchedule(const FactorStructure& structure, const ScheduleWalkWork& work,
                        const ScheduleStorage& schedule);
