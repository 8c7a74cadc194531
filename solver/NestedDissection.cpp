#include "CholeskyKernels.h"
#include "InputCheck.h"
#include "NestedDissectionOrder.h"
#include "ZevraScratchBlock.h"
#include "ZevraSparse.h"

#include <algorithm>
#include <climits>

namespace {

// n ints of a block of the call's own, or false when they cannot be had.
bool TakeInts(ZevraScratchBlock& block, long long n)
{
    return n >= 0 && block.Take(static_cast<std::size_t>(n) * sizeof(int));
}

}  // namespace

// Validates the input as Factorize does (a repeated diagonal is read as a
// self-loop), builds the matrix graph and orders it. Every array is a block
// of the call's own, sized in 64 bits: the ordering's work arrays of a
// large graph pass 2^31 ints (a 2D grid from about 6 10^7 unknowns on), so
// no group of a manager, whose counts are ints, could hold them. Nothing is
// left behind.
int ZevraSparse::NestedDissection(int n, int nnz, const int* colptr, const int* rowind, int* ordering)
{
    if (n < 1 || nnz < 1 || colptr == nullptr || rowind == nullptr || ordering == nullptr ||
        !IsReadableUpperTriangle(n, nnz, colptr, rowind, false)) {
        return InvalidArguments;
    }
    const long long adjacencyCapacity = 2 * (static_cast<long long>(nnz) - n) + 1;
    ZevraScratchBlock adjStartBlock;
    ZevraScratchBlock adjListBlock;
    if (adjacencyCapacity > INT_MAX || !TakeInts(adjStartBlock, n + 1LL) || !TakeInts(adjListBlock, adjacencyCapacity)) {
        return OutOfMemory;
    }
    int* const adjStart = adjStartBlock.As<int>();
    int* const adjList = adjListBlock.As<int>();
    int adjacencyCount = static_cast<int>(adjacencyCapacity);
    BuildAdjacency(&n, &nnz, colptr, rowind, &adjacencyCount, adjStart, adjList);

    const NdWorkSizes sizes = NdWorkArraySizes(n, adjStart[n] - 1);
    ZevraScratchBlock nodeArrays, graphStack, levels, permBlock, invPermBlock;
    if (!TakeInts(nodeArrays, sizes.nodeArrays) || !TakeInts(graphStack, sizes.graphStack) ||
        !TakeInts(levels, sizes.levels) || !TakeInts(permBlock, n) || !TakeInts(invPermBlock, n)) {
        return OutOfMemory;
    }
    const NdWorkArrays work{nodeArrays.As<int>(), graphStack.As<int>(), levels.As<int>()};
    int* const perm = permBlock.As<int>();
    if (!nd(n, adjStart, adjList, invPermBlock.As<int>(), perm, work)) {
        return OutOfMemory;  // only from 2^29 unknowns on, more than the ordering takes
    }
    std::copy(perm, perm + n, ordering);
    return Success;
}
