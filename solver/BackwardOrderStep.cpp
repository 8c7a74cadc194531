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
// time waits on the adder's latency (bcsstk13, 137 per column: a Solve 212
// -> 150 us). Shorter columns are solved faster by the column kernel even
// with the order at hand (jagmesh7, 12 per column: 15.3 against 16.1 us;
// 494_bus: 3.0 against 4.0 us). A larger L streams from memory, and the
// order, which moves between subtrees, loses the descending stream the
// prefetchers follow: from 2^20 entries on, only columns of LongColumnsFrom
// and more still gain, up to 2^21 entries (one solve, order against column
// kernel: 3D 22^3 grid, 1.3 million entries, 120 per column: 0.72 against
// 1.00 ms; 3D 24^3, 2.0 million, 145: 1.10 against 1.55 ms; 2D 9-point 200^2,
// 1.5 million, 38: 1.08 against 1.30 ms), and beyond neither gains (2D
// 300^2, 2.3 million, 26: 2.24 against 1.99 ms; 3D 28^3, 4.3 million, 194:
// 3.87 against 3.63 ms).
constexpr int PairedBackwardFrom = 16;
constexpr int PairedBackwardUpTo = 1 << 20;
constexpr int LongColumnsFrom = 32;
constexpr int LongColumnsUpTo = 1 << 21;

// Several vectors side by side share each chain of additions among their
// lanes, so for them the order pays only where the columns are longer still
// (8 vectors, order against the descending pass: bcsstk13, 137 per column:
// 185 against 202 us; 3D 14^3 grid, 56: 118 against 123 us; 2D 100^2 grid,
// 17: 254 against 243 us; the 2D 9-point 120^2 grid and dwt_992, 29 to 32:
// alike).
constexpr int StripsOrderedFrom = 48;

bool BackwardOrderWanted(int n, long long factorNonzeros)
{
    const auto averageAtLeast = [&](int length) { return factorNonzeros >= static_cast<long long>(length) * n; };
    return (factorNonzeros <= PairedBackwardUpTo && averageAtLeast(PairedBackwardFrom)) ||
           (factorNonzeros <= LongColumnsUpTo && averageAtLeast(LongColumnsFrom));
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
    OrderBackwardColumns(StorageOf(self).Structure(), order, {childHead, nextChild});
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

const int* BackwardOrderForStrip(const SolverFields& self, int width)
{
    const SolverRecord* const record = RecordOf(self.manager);
    if (record == nullptr ||
        (width > 1 && self.factorNonzeros < static_cast<long long>(StripsOrderedFrom) * self.order)) {
        return nullptr;
    }
    return record->backwardOrder;
}
