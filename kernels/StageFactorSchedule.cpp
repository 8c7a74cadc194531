#include "FactorSchedule.h"
#include "FactorScheduleWalk.h"

#include <climits>

namespace {

// Counts the runs and the slots; while they fit, writes them into the
// scratch array: runStart at 1 .. n+1, slot s at n+1+s, run list entry e
// at capacity+1-e. Once they no longer fit it writes nothing more.
struct ScheduleStager {
    OneBased<int> scratch;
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
// columnSlots of runColumns), and the schedule itself staged in the work's
// scratch (scratchCapacity ints) when n + 1 + columnSlots + listLength <=
// scratchCapacity: runStart in its first n + 1 ints, runColumns after them,
// runList backwards from the end. Returns 0 staged, 2 counted only (the
// scratch is too short), 1 when either count passes INT_MAX; the sizes go
// into schedule unless 1. Assumes the structure of a successful
// SymbolicFactorize.
int StageFactorSchedule(const FactorStructure& structure, const ScheduleWalkWork& work, ScheduleStorage& schedule)
{
    ScheduleStager stager{OneBased<int>(work.scratch), work.scratchCapacity, structure.order + 1LL};
    stager.Check();
    WalkFactorSchedule(structure, work, stager);
    if (stager.entries > INT_MAX - 1 || stager.slots > INT_MAX - 1) {
        return 1;
    }
    schedule.listLength = static_cast<int>(stager.entries);
    schedule.columnSlots = static_cast<int>(stager.slots);
    return stager.fits ? 0 : 2;
}
