#include "AnalysisSteps.h"

#include "AllocationGroup.h"
#include "BackwardOrderStep.h"
#include "CholeskyKernels.h"
#include "EntrySlotStep.h"
#include "MinimumDegree.h"
#include "ScheduleStep.h"
#include "ZevraMathKernel.h"
#include "ZevraSparse.h"

#include <algorithm>
#include <new>

namespace {

using Handle = ZevraTypeEncapMemory;

// The largest integer the ordering may use for its flags.
constexpr int OrderingMaxInt = 2000000000;

// The adjacency structure of the matrix graph, held in the graph group.
struct Graph {
    int* adjStart = nullptr;
    int* adjList = nullptr;
    int adjacencyCount = 0;
    int id = 0;
};

// The graph with the object's ordering, as the structure kernels read it.
OrderedGraph OrderedGraphOf(const SolverFields& self, const Graph& graph)
{
    OrderedGraph ordered;
    ordered.order = self.order;
    ordered.adjStart = OneBased<const int>(graph.adjStart);
    ordered.adjList = OneBased<const int>(graph.adjList);
    ordered.perm = OneBased<const int>(self.perm);
    ordered.invPerm = OneBased<const int>(self.invPerm);
    return ordered;
}

// Every analysis starts from an empty manager of the object's own: the groups
// of an earlier factorization, successful or not, and a manager shared with
// copies go with the old one. Then the permutation group, which also holds
// the object's record; the kernel choice of the old record stays.
int StartAnalysis(SolverFields& self, int n)
{
    ZevraMemoryManager*& manager = self.manager;
    const SolverRecord* const previous = RecordOf(manager);
    const KernelChoice choice = previous != nullptr ? previous->kernelChoice : KernelChoice();
    if ((self.factorized != 0 || manager == nullptr || manager->IsShared() || manager->GroupCount() > 0) &&
        !ReplaceManager(self)) {
        return ZevraSparse::OutOfMemory;
    }
    self.factorized = 0;
    unsigned char* recordBytes = nullptr;
    int unusedId = 0;
    if (!AllocateGroup(*manager, unusedId,
                       {{Handle(self.perm), n}, {Handle(self.invPerm), n},
                        {Handle(recordBytes), static_cast<long long>(sizeof(SolverRecord))}})) {
        return ZevraSparse::OutOfMemory;
    }
    SolverRecord* const record = new (recordBytes) SolverRecord();
    record->kernelChoice = choice;
    manager->Attach(record);
    return ZevraSparse::Success;
}

// Graph of the matrix: two entries per stored off-diagonal entry.
int BuildGraph(SolverFields& self, int nnz, int* colptr, int* rowind, Graph& graph)
{
    const int n = self.order;
    const long long capacity = 2 * (static_cast<long long>(nnz) - n) + 1;
    if (!AllocateGroup(*self.manager, graph.id, {{Handle(graph.adjStart), n + 1LL}, {Handle(graph.adjList), capacity}})) {
        return ZevraSparse::OutOfMemory;
    }
    graph.adjacencyCount = static_cast<int>(capacity);
    int nnzCopy = nnz;
    BuildAdjacency(&self.order, &nnzCopy, colptr, rowind, &graph.adjacencyCount, graph.adjStart, graph.adjList);
    return ZevraSparse::Success;
}

// Multiple minimum degree ordering on a copy of the graph, which the ordering
// overwrites; the copy is attached to the graph group and goes with it.
int OrderByMinimumDegree(SolverFields& self, const Graph& graph, int& subscriptEstimate)
{
    const int n = self.order;
    ZevraMemoryManager& manager = *self.manager;
    int* work[4] = {};
    int workId = 0;
    if (!AllocateGroup(manager, workId, {{Handle(work[0]), n}, {Handle(work[1]), n}, {Handle(work[2]), n},
                                         {Handle(work[3]), n}})) {
        return ZevraSparse::OutOfMemory;
    }
    int* adjStartCopy = nullptr;
    int* adjListCopy = nullptr;
    int copyId = -graph.id;
    if (!AllocateGroup(manager, copyId,
                       {{Handle(adjStartCopy), n + 1LL}, {Handle(adjListCopy), graph.adjacencyCount + 1LL}})) {
        return ZevraSparse::OutOfMemory;
    }
    std::copy(graph.adjStart, graph.adjStart + n + 1, adjStartCopy);
    std::copy(graph.adjList, graph.adjList + graph.adjacencyCount, adjListCopy);

    mmd(n, adjStartCopy, adjListCopy, self.invPerm, self.perm, 0, work[0], work[1], work[2], work[3],
        OrderingMaxInt, &subscriptEstimate);
    if (manager.Desallocation(workId) != 0) {
        return ZevraSparse::OutOfMemory;
    }
    return ZevraSparse::Success;
}

// The caller's permutation (checked already), and the subscript storage its
// structure can need, from exact column counts rather than an estimate.
int TakeGivenOrdering(SolverFields& self, const Graph& graph, const int* ordering, int& subscriptBound)
{
    const int n = self.order;
    std::copy(ordering, ordering + n, self.perm);
    for (int k = 1; k <= n; ++k) {
        self.invPerm[self.perm[k - 1] - 1] = k;
    }
    int* work[8] = {};
    int workId = 0;
    if (!AllocateGroup(*self.manager, workId,
                       {{Handle(work[0]), n}, {Handle(work[1]), n}, {Handle(work[2]), n}, {Handle(work[3]), n},
                        {Handle(work[4]), n}, {Handle(work[5]), n}, {Handle(work[6]), n}, {Handle(work[7]), n}})) {
        return ZevraSparse::OutOfMemory;
    }
    int entries = 0;
    const int status = CountFactorColumns(OrderedGraphOf(self, graph),
                                          {work[0], work[1], work[2], work[3], work[4], work[5], work[6], work[7]},
                                          entries, subscriptBound);
    if (self.manager->Desallocation(workId) != 0 || status != 0) {
        return ZevraSparse::InternalFailure;
    }
    return ZevraSparse::Success;
}

// Compressed-subscript structure of L; afterwards the graph is no longer needed.
int ComputeStructure(SolverFields& self, const Graph& graph, int subscriptCapacity)
{
    const int n = self.order;
    ZevraMemoryManager& manager = *self.manager;
    int unusedId = 0;
    if (!AllocateGroup(manager, unusedId, {{Handle(self.subscriptStart), n + 1LL},
                                           {Handle(self.subscripts), subscriptCapacity + 1LL},
                                           {Handle(self.columnStart), n + 1LL}})) {
        return ZevraSparse::OutOfMemory;
    }
    int* reachLink = nullptr;
    int* mergeLink = nullptr;
    int* marker = nullptr;
    int* listedIn = nullptr;
    int workId = 0;
    if (!AllocateGroup(manager, workId, {{Handle(reachLink), n}, {Handle(mergeLink), n}, {Handle(marker), n},
                                         {Handle(listedIn), n}})) {
        return ZevraSparse::OutOfMemory;
    }
    const int pointerCount = n + 1;
    const int stride = 1;
    e_izero(&pointerCount, self.subscriptStart, &stride);
    e_izero(&pointerCount, self.columnStart, &stride);
    self.subscriptCount = subscriptCapacity;

    const int status = SymbolicFactorizeByMerging(
        OrderedGraphOf(self, graph), {self.columnStart, self.subscriptStart, self.subscripts, subscriptCapacity},
        {reachLink, mergeLink, marker, listedIn}, self.factorNonzeros, self.subscriptCount);
    if (status != 0) {
        return ZevraSparse::InternalFailure;
    }
    if (manager.Desallocation(-graph.id) != 0 || manager.Desallocation(workId) != 0) {
        return ZevraSparse::InternalFailure;
    }
    return ZevraSparse::Success;
}

}  // namespace

int AnalyzeStructure(SolverFields& self, int n, int nnz, int* colptr, int* rowind, const int* ordering,
                     bool keepEntrySlots)
{
    self.order = n;
    int result = StartAnalysis(self, n);
    if (result != ZevraSparse::Success) {
        return result;
    }
    Graph graph;
    result = BuildGraph(self, nnz, colptr, rowind, graph);
    if (result != ZevraSparse::Success) {
        return result;
    }
    int subscriptCapacity = 0;
    result = ordering == nullptr ? OrderByMinimumDegree(self, graph, subscriptCapacity)
                                 : TakeGivenOrdering(self, graph, ordering, subscriptCapacity);
    if (result != ZevraSparse::Success) {
        return result;
    }
    result = ComputeStructure(self, graph, subscriptCapacity);
    if (result != ZevraSparse::Success) {
        return result;
    }
    result = RecordFactorSchedule(self);
    if (result != ZevraSparse::Success) {
        return result;
    }
    result = KeepBackwardOrder(self);
    if (result != ZevraSparse::Success) {
        return result;
    }
    // Before the factor storage, so that its scratch is gone before the
    // largest group comes.
    if (keepEntrySlots) {
        result = KeepEntrySlots(self, nnz, colptr, rowind);
        if (result != ZevraSparse::Success) {
            return result;
        }
    }
    int unusedId = 0;
    if (!AllocateGroup(*self.manager, unusedId,
                       {{Handle(self.diagonal), n}, {Handle(self.factorValues), self.factorNonzeros + 1LL}})) {
        return ZevraSparse::OutOfMemory;
    }
    RecordOf(self.manager)->analysed = 1;
    return ZevraSparse::Success;
}
