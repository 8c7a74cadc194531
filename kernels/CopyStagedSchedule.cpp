#include "FactorSchedule.h"
#include "ZevraAssert.h"

#include <algorithm>

// Copies a schedule that StageFactorSchedule staged in the work's scratch
// into the schedule's own arrays of n + 1, listLength and columnSlots
// entries; the run list, staged backwards from the end, comes out in walk
// order.
void CopyStagedSchedule(int order, const ScheduleWalkWork& work, const ScheduleStorage& schedule)
{
    const int* const scratch = work.scratch;
    const int targetsEnd = order + 1;
    ZEVRA_ASSERT(targetsEnd + static_cast<long long>(schedule.columnSlots) + schedule.listLength <=
                 work.scratchCapacity);
    std::copy(scratch, scratch + targetsEnd, schedule.runStart);
    std::copy(scratch + targetsEnd, scratch + targetsEnd + schedule.columnSlots, schedule.runColumns);
    std::reverse_copy(scratch + work.scratchCapacity - schedule.listLength, scratch + work.scratchCapacity,
                      schedule.runList);
}
