#include "AllocationGroup.h"
#include "CholeskyKernels.h"
#include "InputCheck.h"
#include "ZevraSparse.h"
#include "NestedDissectionOrder.h"

#include <algorithm>

// Validates the input as Factorize does, builds the matrix graph and orders
// it, every array coming from a manager of the call's own, so the ordering
// leaves nothing behind.
int ZevraSparse::NestedDissection(int n, int nnz, const int* colptr, const int* rowind, int* ordering)
{
    if (n < 1 || nnz < 1 || colptr == nullptr || rowind == nullptr || ordering == nullptr ||
        !IsReadableUpperTriangle(n, nnz, colptr, rowind)) {
        return InvalidArguments;
    }
    using Handle = ZevraTypeEncapMemory;
    ZevraMemoryManager manager(100);

    const long long adjacencyCapacity = 2 * (static_cast<long long>(nnz) - n) + 1;
    int* adjStart = nullptr;
    int* adjList = nullptr;
    int graphId = 0;
    if (!AllocateGroup(manager, graphId, {{Handle(adjStart), n + 1LL}, {Handle(adjList), adjacencyCapacity}})) {
        return OutOfMemory;
    }
    int adjacencyCount = static_cast<int>(adjacencyCapacity);
    BuildAdjacency(&n, &nnz, colptr, rowind, &adjacencyCount, adjStart, adjList);

    const NdWorkSizes sizes = NdWorkArraySizes(n, adjStart[n] - 1);
    NdWorkArrays work{};
    int* perm = nullptr;
    int* invPerm = nullptr;
    int workId = 0;
    if (!AllocateGroup(manager, workId, {{Handle(work.nodeArrays), sizes.nodeArrays},
                                     {Handle(work.graphStack), sizes.graphStack},
                                     {Handle(work.levels), sizes.levels},
                                     {Handle(perm), n},
                                     {Handle(invPerm), n}})) {
        return OutOfMemory;
    }
    if (!nd(n, adjStart, adjList, invPerm, perm, work)) {
        return OutOfMemory;  // only past the largest order the ordering takes
    }
    std::copy(perm, perm + n, ordering);
    return Success;
}
