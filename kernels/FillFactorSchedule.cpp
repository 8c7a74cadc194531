#include "FactorSchedule.h"
#include "FactorScheduleWalk.h"
#include "ZevraAssert.h"

namespace {

// Writes the runs and the column slots as the walk produces them.
struct ScheduleWriter {
    OneBased<int> runStart;
    OneBased<int> list;
    OneBased<int> columns;
    int listLength;  // the sizes StageFactorSchedule counted
    int columnSlots;
    int entries = 0;
    int slots = 0;

    void BeginTarget(int k) { runStart[k] = entries + 1; }
    void Run(int column, int first, int count)
    {
        if (count == 1 || count == -1) {
            ZEVRA_ASSERT(entries + 1 <= listLength);
            list[++entries] = -column;
            return;
        }
        ZEVRA_ASSERT(entries + 2 <= listLength);
        list[++entries] = first;
        list[++entries] = count;
    }
    int Reserve(int size)
    {
        const int low = slots + 1;
        slots += size;
        ZEVRA_ASSERT(slots <= columnSlots);
        return low;
    }
    void Write(int slot, int column) { columns[slot] = column; }
    void Copy(int from, int to) { columns[to] = columns[from]; }
};

}  // namespace

// Fills the update schedule of the structure (FactorSchedule.h) into arrays
// of the sizes StageFactorSchedule counted, by the same replay of the list walk.
// Assumes the structure of a successful SymbolicFactorize.
void FillFactorSchedule(const FactorStructure& structure, const ScheduleWalkWork& work,
                        const ScheduleStorage& schedule)
{
    ScheduleWriter writer{OneBased<int>(schedule.runStart), OneBased<int>(schedule.runList),
                          OneBased<int>(schedule.runColumns), schedule.listLength, schedule.columnSlots};
    WalkFactorSchedule(structure, work, writer);
}
