#include "ScheduleStep.h"

#include "AllocationGroup.h"
#include "ZevraSparse.h"

#include <algorithm>

namespace {

using Handle = ZevraTypeEncapMemory;

// The schedule's group: runStart, the run list and the column slots, each
// at least one element long.
bool AllocateSchedule(ZevraMemoryManager& manager, int n, ScheduleStorage& schedule)
{
    const long long entries = std::max(schedule.listLength, 1);
    const long long slots = std::max(schedule.columnSlots, 1);
    int unusedId = 0;
    return AllocateGroup(manager, unusedId,
                         {{Handle(schedule.runStart), n + 1LL}, {Handle(schedule.runList), entries},
                          {Handle(schedule.runColumns), slots}});
}

}  // namespace

int RecordFactorSchedule(SolverFields& self)
{
    const int n = self.order;
    ZevraMemoryManager& manager = *self.manager;
    int* work[7] = {};
    int workId = 0;
    if (!AllocateGroup(manager, workId, {{Handle(work[0]), n}, {Handle(work[1]), n}, {Handle(work[2]), n},
                                         {Handle(work[3]), n}, {Handle(work[4]), n}, {Handle(work[5]), n},
                                         {Handle(work[6]), n}})) {
        return ZevraSparse::OutOfMemory;
    }
    ScheduleStorage schedule;
    int status = 0;
    CountFactorSchedule(&self.order, self.columnStart, self.subscriptStart, self.subscripts, &schedule.listLength,
                        &schedule.columnSlots, work[0], work[1], work[2], work[3], work[4], work[5], work[6], &status);
    if (status == 0) {
        if (!AllocateSchedule(manager, n, schedule)) {
            return ZevraSparse::OutOfMemory;
        }
        FillFactorSchedule(&self.order, self.columnStart, self.subscriptStart, self.subscripts, schedule.runStart,
                           schedule.runList, schedule.runColumns, work[0], work[1], work[2], work[3], work[4],
                           work[5], work[6]);
        RecordOf(self.manager)->schedule = schedule;
    }
    return manager.Desallocation(workId) == 0 ? ZevraSparse::Success : ZevraSparse::InternalFailure;
}

bool CopyFactorSchedule(ZevraMemoryManager& manager, int n, const ScheduleStorage& from, ScheduleStorage& to)
{
    to = ScheduleStorage();
    if (!from.Recorded()) {
        return true;
    }
    to.listLength = from.listLength;
    to.columnSlots = from.columnSlots;
    if (!AllocateSchedule(manager, n, to)) {
        return false;
    }
    std::copy(from.runStart, from.runStart + n + 1, to.runStart);
    std::copy(from.runList, from.runList + from.listLength, to.runList);
    std::copy(from.runColumns, from.runColumns + from.columnSlots, to.runColumns);
    return true;
}
