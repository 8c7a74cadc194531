/*
 * Makes a column order for the backward solve from the finished structure of L and keeps it in the
 * manager's record, from which it is later handed out per strip width or copied to another
 * manager. The structure and factorNonzeros in self must be filled before the order is made.
 */
#include "BackwardOrderStep.h"

#include "AllocationGroup.h"
#include "CholeskyKernels.h"
#include "ZevraSparse.h"

#include <algorithm>

namespace {

using Handle = ZevraTypeEncapMemory;

}  // namespace

int KeepBackwardOrder(SolverFields& self)
{
    const int n = self.order;
    if (!BackwardOrderWanted(RecordOf(self.manager)->kernelChoice, n, self.factorNonzeros)) {
        return ZevraSparse::Success;
    }
    ZevraMemoryManager& manager = *self.manager;
    int* order = nullptr;
    int* childHead = nullptr;
    int* nextChild = nullptr;
    int unusedId = 0;
    int workId = 0;
    if (!AllocateGroup(manager, unusedId, {{Handle(order), n}}) ||
        !AllocateGroup(manager, workId, {{Handle(childHead), n}, {Handle(nextChild), n}})) {
        return ZevraSparse::OutOfMemory;
    }
    OrderBackwardColumns(StorageOf(self).Structure(), order, {childHead, nextChild});
    if (manager.Desallocation(workId) != 0) {
        return ZevraSparse::InternalFailure;
    }
    // Set last, so a failure above leaves the record's pointer untouched.
    RecordOf(self.manager)->backwardOrder = order;
    return ZevraSparse::Success;
}

bool CopyBackwardOrder(ZevraMemoryManager& manager, int n, const int* from, int*& to)
{
    // Cleared first, so a null source counts as success with no order.
    to = nullptr;
    if (from == nullptr) {
        return true;
    }
    int unusedId = 0;
    if (!AllocateGroup(manager, unusedId, {{Handle(to), n}})) {
        return false;
    }
    std::copy(from, from + n, to);
    return true;
}

const int* BackwardOrderForStrip(const SolverFields& self, int width)
{
    const SolverRecord* const record = RecordOf(self.manager);
    // The width takes part in the choice, so one factor can answer differently for different
    // strips.
    if (record == nullptr || !StripOrdered(record->kernelChoice, self.order, self.factorNonzeros, width)) {
        return nullptr;
    }
    return record->backwardOrder;
}
