#include "FactorSchedule.h"
#include "FactorScheduleWalk.h"

#include <climits>

namespace {

// Counts the runs and the slots; while they fit, writes them into the
// scratch array: runStart at 1 .. n+1, slot s at n+1+s, run list entry e
// at capacity+1-e. Once they no longer fit it writes nothing more.
struct ScheduleStager {
    int* scratch;  // 1-based view
    long long capacity;
    long long targetsEnd;  // n + 1
    long long entries = 0;
    long long slots = 0;
    bool fits = true;

    void Check() { fits = fits && targetsEnd + slots + entries <= capacity; }
    void BeginTarget(int k)
    {
        if (fits) {
            scratch[k] = static_cast<int>(entries + 1);
        }
    }
    void Run(int column, int first, int count)
    {
        const bool single = count == 1 || count == -1;
        entries += single ? 1 : 2;
        Check();
        if (!fits) {
            return;
        }
        if (single) {
            scratch[capacity + 1 - entries] = -column;
            return;
        }
        scratch[capacity + 2 - entries] = first;
        scratch[capacity + 1 - entries] = count;
    }
    int Reserve(int size)
    {
        const long long low = slots + 1;
        slots += size;
        Check();
        // Positions stay representable while the walk goes on; the caller
        // sees the overflow through status.
        return slots <= INT_MAX ? static_cast<int>(low) : 1;
    }
    void Write(int slot, int column)
    {
        if (fits) {
            scratch[targetsEnd + slot] = column;
        }
    }
    void Copy(int from, int to)
    {
        if (fits) {
            scratch[targetsEnd + to] = scratch[targetsEnd + from];
        }
    }
};

}  // namespace

// Sizes of the update schedule of the structure (FactorSchedule.h) by one
// replay of the list walk on runs (listLength entries of runList,
// columnSlots of runColumns), and the schedule itself staged in scratch
// (capacity ints) when n + 1 + columnSlots + listLength <= capacity: runStart
// in its first n + 1 ints, runColumns after them, runList backwards from the
// end. status 0 staged, 2 counted only (the scratch is too short), 1 when
// either count passes INT_MAX. Assumes the structure of a successful SymbolicFactorize.
void StageFactorSchedule(int* n, int* columnStart, int* subscriptStart, int* subscripts, int* scratch,
                         int* capacity, int* listLength, int* columnSlots, int* listHead, int* nodeRecords,
                         int* status)
{
    ScheduleStager stager{scratch - 1, *capacity, *n + 1LL};
    stager.Check();
    WalkFactorSchedule(*n, columnStart, subscriptStart, subscripts, listHead, nodeRecords, stager);
    if (stager.entries > INT_MAX - 1 || stager.slots > INT_MAX - 1) {
        *status = 1;
        return;
    }
    *listLength = static_cast<int>(stager.entries);
    *columnSlots = static_cast<int>(stager.slots);
    *status = stager.fits ? 0 : 2;
}
