#include "AllocationGroup.h"
#include "CholeskyKernels.h"
#include "InputCheck.h"
#include "ZevraMathKernel.h"
#include "ZevraSparse.h"

#include <algorithm>

namespace {

using Handle = ZevraTypeEncapMemory;

// The largest integer the ordering may use for its flags.
constexpr int OrderingMaxInt = 2000000000;

// Adds delta to each of the n+1 column pointers.
void ShiftColumnPointers(int n, int* colptr, int delta)
{
    for (int j = 0; j <= n; ++j) {
        colptr[j] += delta;
    }
}

}  // namespace

// Factors P A P^T = L L^T. Each phase takes its arrays from the manager as
// one allocation group; the permutation and the factor storage stay, the
// scratch groups are released as soon as their phase is over.
int ZevraSparse::Factorize(int n, int nnz, int* colptr, int* rowind, double* values)
{
    // Refuse what cannot be read safely before anything changes, so a
    // factorized object keeps its factor.
    if (n < 1 || nnz < 1 || colptr == nullptr || rowind == nullptr || values == nullptr ||
        !IsReadableUpperTriangle(n, nnz, colptr, rowind)) {
        return InvalidArguments;
    }
    int hookStatus = 0;
    ehaldb(&hookStatus, n, nnz, colptr);
    order = n;

    // Every factorization starts from an empty manager: the groups of the
    // previous one, successful or not, go with the old manager.
    if (factorized != 0 || manager == nullptr || manager->GroupCount() > 0) {
        ReplaceManager();
    }
    factorized = 0;

    int unusedId = 0;
    if (!AllocateGroup(*manager, unusedId, {{Handle(perm), n}, {Handle(invPerm), n}})) {
        return OutOfMemory;
    }

    // Graph of the matrix: two entries per stored off-diagonal entry.
    const long long adjacencyCapacity = 2 * (static_cast<long long>(nnz) - n) + 1;
    int* adjStart = nullptr;
    int* adjList = nullptr;
    int graphId = 0;
    if (!AllocateGroup(*manager, graphId, {{Handle(adjStart), n + 1LL}, {Handle(adjList), adjacencyCapacity}})) {
        return OutOfMemory;
    }
    int adjacencyCount = static_cast<int>(adjacencyCapacity);
    int nnzCopy = nnz;
    BuildAdjacency(&order, &nnzCopy, colptr, rowind, &adjacencyCount, adjStart, adjList);

    int subscriptEstimate = 0;
    int result = ComputeOrdering(adjStart, adjList, adjacencyCount, graphId, subscriptEstimate);
    if (result != Success) {
        return result;
    }
    result = ComputeStructure(adjStart, adjList, graphId, subscriptEstimate);
    if (result != Success) {
        return result;
    }

    if (!AllocateGroup(*manager, unusedId,
                       {{Handle(diagonal), n}, {Handle(factorValues), factorNonzeros + 1LL}})) {
        return OutOfMemory;
    }
    // The value loading reads 1-based column positions; the caller's array is
    // shifted in place for it and restored here on every path.
    ShiftColumnPointers(n, colptr, 1);
    result = ComputeFactor(colptr, rowind, values);
    ShiftColumnPointers(n, colptr, -1);
    if (result == Success) {
        factorized = 1;
    }
    return result;
}

// Multiple minimum degree ordering on a copy of the graph, which the ordering
// overwrites; the copy is attached to the graph group and goes with it.
int ZevraSparse::ComputeOrdering(const int* adjStart, const int* adjList, int adjacencyCount, int graphId,
                                 int& subscriptEstimate)
{
    const int n = order;
    int* work[4] = {};
    int workId = 0;
    if (!AllocateGroup(*manager, workId, {{Handle(work[0]), n}, {Handle(work[1]), n}, {Handle(work[2]), n},
                                          {Handle(work[3]), n}})) {
        return OutOfMemory;
    }
    int* adjStartCopy = nullptr;
    int* adjListCopy = nullptr;
    int copyId = -graphId;
    if (!AllocateGroup(*manager, copyId, {{Handle(adjStartCopy), n + 1LL}, {Handle(adjListCopy), adjacencyCount + 1LL}})) {
        return OutOfMemory;
    }
    std::copy(adjStart, adjStart + n + 1, adjStartCopy);
    std::copy(adjList, adjList + adjacencyCount, adjListCopy);

    mmd(n, adjStartCopy, adjListCopy, invPerm, perm, 0, work[0], work[1], work[2], work[3], OrderingMaxInt,
        &subscriptEstimate);
    if (manager->Desallocation(workId) != 0) {
        return OutOfMemory;
    }
    return Success;
}

// Compressed-subscript structure of L; afterwards the graph is no longer needed.
int ZevraSparse::ComputeStructure(int* adjStart, int* adjList, int graphId, int subscriptEstimate)
{
    const int n = order;
    int status = 0;
    int unusedId = 0;
    if (!AllocateGroup(*manager, unusedId, {{Handle(subscriptStart), n + 1LL},
                                            {Handle(subscripts), subscriptEstimate + 1LL},
                                            {Handle(columnStart), n + 1LL}})) {
        return OutOfMemory;
    }
    int* reachLink = nullptr;
    int* mergeLink = nullptr;
    int* marker = nullptr;
    int workId = 0;
    if (!AllocateGroup(*manager, workId, {{Handle(reachLink), n}, {Handle(mergeLink), n}, {Handle(marker), n}})) {
        return OutOfMemory;
    }
    int pointerCount = n + 1;
    int stride = 1;
    e_izero(&pointerCount, subscriptStart, &stride);
    e_izero(&pointerCount, columnStart, &stride);
    subscriptCount = subscriptEstimate;

    SymbolicFactorize(&order, adjStart, adjList, perm, invPerm, columnStart, &factorNonzeros, subscriptStart,
                      subscripts, &subscriptCount, reachLink, mergeLink, marker, &status);
    if (status != 0) {
        return InternalFailure;
    }
    if (manager->Desallocation(-graphId) != 0 || manager->Desallocation(workId) != 0) {
        return InternalFailure;
    }
    return Success;
}

// Loads the values of A into the factor storage and factors them in place.
// colptr holds 1-based positions here.
int ZevraSparse::ComputeFactor(int* shiftedColptr, int* rowind, double* values)
{
    const int n = order;
    int status = 0;
    LoadValues(&order, &factorNonzeros, shiftedColptr, rowind, values, invPerm, columnStart, subscriptStart,
               subscripts, factorValues, diagonal, &status);
    if (status != 0) {
        return InternalFailure;
    }
    int* nextEntry = nullptr;
    int* columnLink = nullptr;
    double* updateSum = nullptr;
    int workId = 0;
    if (!AllocateGroup(*manager, workId, {{Handle(nextEntry), n}, {Handle(columnLink), n}, {Handle(updateSum), n}})) {
        return OutOfMemory;
    }
    NumericFactorize(&order, columnStart, factorValues, subscriptStart, subscripts, diagonal, columnLink, nextEntry,
                     updateSum, &status);
    // The work group goes before the pivot status is looked at.
    if (manager->Desallocation(workId) != 0) {
        return InternalFailure;
    }
    return status != 0 ? NotPositiveDefinite : Success;
}
