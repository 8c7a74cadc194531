#include "AllocationGroup.h"
#include "BackwardOrderStep.h"
#include "EntrySlotStep.h"
#include "ScheduleStep.h"
#include "SolverState.h"
#include "ZevraSparse.h"

#include <algorithm>
#include <new>

namespace {

using Handle = ZevraTypeEncapMemory;

}  // namespace

void DropManager(SolverFields& self)
{
    if (self.manager != nullptr && self.manager->DropReference() == 0) {
        delete self.manager;
    }
    self.manager = nullptr;
    self.factorized = 0;
    self.perm = nullptr;
    self.invPerm = nullptr;
    self.subscriptStart = nullptr;
    self.subscripts = nullptr;
    self.columnStart = nullptr;
    self.factorValues = nullptr;
    self.diagonal = nullptr;
}

bool ReplaceManager(SolverFields& self)
{
    DropManager(self);
    self.manager = new (std::nothrow) ZevraMemoryManager(ManagerGroupLimit);
    return self.manager != nullptr;
}

// The copy gets the permutation group with a record of its own, the symbolic
// storage (only the subscripts in use), the schedule, the backward order, the
// kept slots of the analysed pattern and fresh factor storage, in the order
// and groups of an analysis. The shared manager is only read, so the objects
// that keep it may go on solving meanwhile.
int TakeOwnAnalysis(SolverFields& self)
{
    if (!self.manager->IsShared()) {
        return ZevraSparse::Success;
    }
    const int n = self.order;
    // Nothing has changed yet, so a heap that cannot give the manager is
    // reported as memory that could not be had.
    ZevraMemoryManager* own = new (std::nothrow) ZevraMemoryManager(ManagerGroupLimit);
    if (own == nullptr) {
        return ZevraSparse::OutOfMemory;
    }
    int* perm = nullptr;
    int* invPerm = nullptr;
    unsigned char* recordBytes = nullptr;
    int* subscriptStart = nullptr;
    int* subscripts = nullptr;
    int* columnStart = nullptr;
    double* diagonal = nullptr;
    double* factorValues = nullptr;
    ScheduleStorage schedule;
    EntrySlotStorage entrySlots;
    int* backwardOrder = nullptr;
    int unusedId = 0;
    if (!AllocateGroup(*own, unusedId,
                       {{Handle(perm), n}, {Handle(invPerm), n},
                        {Handle(recordBytes), static_cast<long long>(sizeof(SolverRecord))}}) ||
        !AllocateGroup(*own, unusedId,
                       {{Handle(subscriptStart), n + 1LL}, {Handle(subscripts), self.subscriptCount + 1LL},
                        {Handle(columnStart), n + 1LL}}) ||
        !CopyFactorSchedule(*own, n, RecordOf(self.manager)->schedule, schedule) ||
        !CopyBackwardOrder(*own, n, RecordOf(self.manager)->backwardOrder, backwardOrder) ||
        !CopyEntrySlots(*own, n, RecordOf(self.manager)->entrySlots, entrySlots) ||
        !AllocateGroup(*own, unusedId, {{Handle(diagonal), n}, {Handle(factorValues), self.factorNonzeros + 1LL}})) {
        delete own;
        return ZevraSparse::OutOfMemory;
    }
    std::copy(self.perm, self.perm + n, perm);
    std::copy(self.invPerm, self.invPerm + n, invPerm);
    std::copy(self.subscriptStart, self.subscriptStart + n + 1, subscriptStart);
    std::copy(self.subscripts, self.subscripts + self.subscriptCount, subscripts);
    std::copy(self.columnStart, self.columnStart + n + 1, columnStart);
    SolverRecord* record = new (recordBytes) SolverRecord(*RecordOf(self.manager));
    record->failedColumn = 0;
    record->strandedGroup = 0;
    record->schedule = schedule;
    record->entrySlots = entrySlots;
    record->backwardOrder = backwardOrder;
    own->Attach(record);

    DropManager(self);
    self.manager = own;
    self.perm = perm;
    self.invPerm = invPerm;
    self.subscriptStart = subscriptStart;
    self.subscripts = subscripts;
    self.columnStart = columnStart;
    self.diagonal = diagonal;
    self.factorValues = factorValues;
    return ZevraSparse::Success;
}
