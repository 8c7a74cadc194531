#include "FactorSchedule.h"
#include "FactorScheduleWalk.h"

#include <climits>

namespace {

// Counts what the filling pass will write; it stores nothing.
struct ScheduleCounter {
    long long entries = 0;
    long long slots = 0;

    void BeginTarget(int) {}
    void Run(int, int, int count) { entries += count == 1 || count == -1 ? 1 : 2; }
    int Reserve(int size)
    {
        const long long low = slots + 1;
        slots += size;
        // Positions stay representable while the walk goes on; the caller
        // sees the overflow through status.
        return slots <= INT_MAX ? static_cast<int>(low) : 1;
    }
    void Write(int, int) {}
    void Copy(int, int) {}
};

}  // namespace

// Sizes of the update schedule of the structure (FactorSchedule.h) by one
// replay of the list walk on runs: listLength entries of runList and
// columnSlots positions of runColumns. Assumes the structure of a successful SymbolicFactorize;
// status 1 when either count passes INT_MAX.
void CountFactorSchedule(int* n, int* columnStart, int* subscriptStart, int* subscripts, int* listLength,
                         int* columnSlots, int* listHead, int* nodeRecords, int* status)
{
    ScheduleCounter counter;
    WalkFactorSchedule(*n, columnStart, subscriptStart, subscripts, listHead, nodeRecords, counter);
    if (counter.entries > INT_MAX - 1 || counter.slots > INT_MAX - 1) {
        *status = 1;
        return;
    }
    *listLength = static_cast<int>(counter.entries);
    *columnSlots = static_cast<int>(counter.slots);
}
