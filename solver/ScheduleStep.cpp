#include "ScheduleStep.h"

#include "AllocationGroup.h"
#include "ZevraSparse.h"

#include <algorithm>
#include <climits>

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
    if (self.factorNonzeros < SmallestScheduledFactor) {
        return ZevraSparse::Success;
    }
    const int n = self.order;
    ZevraMemoryManager& manager = *self.manager;
    // The node records pass the 32-bit element count only at orders where
    // the list walk is left to do the work.
    const long long recordInts = static_cast<long long>(NodeRecordInts) * n;
    if (recordInts > INT_MAX) {
        return ZevraSparse::Success;
    }
    int* listHead = nullptr;
    int* nodeRecords = nullptr;
    int workId = 0;
    if (!AllocateGroup(manager, workId, {{Handle(listHead), n}, {Handle(nodeRecords), recordInts}})) {
        return ZevraSparse::OutOfMemory;
    }
    ScheduleStorage schedule;
    int status = 0;
    CountFactorSchedule(&self.order, self.columnStart, self.subscriptStart, self.subscripts, &schedule.listLength,
                        &schedule.columnSlots, listHead, nodeRecords, &status);
    if (status == 0) {
        if (!AllocateSchedule(manager, n, schedule)) {
            return ZevraSparse::OutOfMemory;
        }
        FillFactorSchedule(&self.order, self.columnStart, self.subscriptStart, self.subscripts, schedule.runStart,
                           schedule.runList, schedule.runColumns, listHead, nodeRecords);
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
