#include "ScheduleStep.h"

#include "AllocationGroup.h"
#include "NumericStep.h"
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

// Ints of the walk's staging scratch: the bytes the factor's values and
// diagonal take next, so the scratch, released before they are had, adds
// nothing to the peak of Factorize.
int StagingInts(const SolverFields& self)
{
    const long long ints = 2 * (self.factorNonzeros + 1LL) + 2LL * self.order;
    return static_cast<int>(std::min<long long>(ints, INT_MAX));
}

// The walk, with its work arrays and its staging scratch as two groups;
// the walk's sizes, and its schedule when the scratch held it, go into
// schedule. Each group is released as soon as it has served, so at most
// one of them stands beside the schedule.
int WalkSchedule(SolverFields& self, ScheduleStorage& schedule, int& status)
{
    const int n = self.order;
    ZevraMemoryManager& manager = *self.manager;
    int* listHead = nullptr;
    int* nodeRecords = nullptr;
    int* scratch = nullptr;
    const int capacity = StagingInts(self);
    int walkId = 0;
    int scratchId = 0;
    if (!AllocateGroup(manager, walkId,
                       {{Handle(listHead), n}, {Handle(nodeRecords), NodeRecordInts * static_cast<long long>(n)}})) {
        return ZevraSparse::OutOfMemory;
    }
    if (!AllocateGroup(manager, scratchId, {{Handle(scratch), capacity}})) {
        return manager.Desallocation(walkId) == 0 ? ZevraSparse::OutOfMemory : ZevraSparse::InternalFailure;
    }
    const FactorStructure structure = StorageOf(self).Structure();
    const ScheduleWalkWork work{listHead, nodeRecords, scratch, capacity};
    status = StageFactorSchedule(structure, work, schedule);
    // The staged schedule needs only the scratch from here on, a counted one only the walk's arrays.
    const int spareId = status == 0 ? walkId : scratchId;
    const int keptId = status == 0 ? scratchId : walkId;
    if (manager.Desallocation(spareId) != 0) {
        return ZevraSparse::InternalFailure;
    }
    int result = ZevraSparse::Success;
    if (status != 1 && !AllocateSchedule(manager, n, schedule)) {
        result = ZevraSparse::OutOfMemory;
    } else if (status == 0) {
        CopyStagedSchedule(n, work, schedule);
    } else if (status == 2) {
        FillFactorSchedule(structure, work, schedule);
    }
    return manager.Desallocation(keptId) == 0 ? result : ZevraSparse::InternalFailure;
}

}  // namespace

int RecordFactorSchedule(SolverFields& self)
{
    if (!ScheduleWanted(RecordOf(self.manager)->kernelChoice, StorageOf(self).Structure())) {
        return ZevraSparse::Success;
    }
    // The node records pass the 32-bit element count only at orders where
    // the list walk is left to do the work.
    if (static_cast<long long>(NodeRecordInts) * self.order > INT_MAX) {
        return ZevraSparse::Success;
    }
    ScheduleStorage schedule;
    int status = 0;
    const int result = WalkSchedule(self, schedule, status);
    if (result == ZevraSparse::Success && status != 1) {
        SolverRecord& record = *RecordOf(self.manager);
        record.schedule = schedule;
        record.packedChains = SizePackedChains(StorageOf(self).Structure(), schedule.View(), PackedChainTargets,
                                               self.factorNonzeros / PackedChainEntryShare,
                                               record.kernelChoice.packedFrom);
    }
    return result;
}

bool CopyFactorSchedule(ZevraMemoryManager& manager, int n, const ScheduleStorage& from, ScheduleStorage& to)
{
    return CopyKeptStorage(from.Recorded(), from, to, n,
                           [&](ScheduleStorage& copy) { return AllocateSchedule(manager, n, copy); });
}
