#include "BackwardOrderStep.h"

#include "AllocationGroup.h"
#include "CholeskyKernels.h"
#include "ZevraSparse.h"

#include <algorithm>

namespace {

using Handle = ZevraTypeEncapMemory;

// Where L's columns are this long on average and L fits the cache, the
// backward pass works two independent columns side by side: each dot
// product is one chain of additions in position order, and one column at a
// time waits on the adder's latency (bcsstk13, 138 per column: a Solve 212
// -> 150 us). Shorter columns are solved faster by the column kernel even
// with the order at hand (jagmesh7, 12 per column: 15.3 against 16.1 us;
// 494_bus: 3.0 against 4.0 us). A larger L streams from memory, and the
// order, which moves between subtrees, loses the descending stream the
// prefetchers follow (300^2 grid, 2.4 million entries: twice as slow).
constexpr int PairedBackwardFrom = 16;
constexpr int PairedBackwardUpTo = 1 << 20;

bool BackwardOrderWanted(int n, long long factorNonzeros)
{
    return factorNonzeros <= PairedBackwardUpTo && factorNonzeros >= static_cast<long long>(PairedBackwardFrom) * n;
}

}  // namespace

int KeepBackwardOrder(SolverFields& self)
{
    const int n = self.order;
    if (!BackwardOrderWanted(n, self.factorNonzeros)) {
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
    OrderBackwardColumns(&self.order, self.columnStart, self.subscriptStart, self.subscripts, order, childHead,
                         nextChild);
    if (manager.Desallocation(workId) != 0) {
        return ZevraSparse::InternalFailure;
    }
    RecordOf(self.manager)->backwardOrder = order;
    return ZevraSparse::Success;
}

bool CopyBackwardOrder(ZevraMemoryManager& manager, int n, const int* from, int*& to)
{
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
