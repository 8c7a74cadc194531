#include "NestedDissectionOrder.h"

#include "NdGraphRecord.h"
#include "NdState.h"

#include <algorithm>
#include <cmath>

NdScratch NdCarveScratch(int n, int* memory)
{
    NdScratch s;
    int* next = memory;
    auto take = [&](long long count) {
        int* p = next;
        next += count;
        return p;
    };
    s.whereFine = take(n);
    s.whereCoarse = take(n);
    s.bestWhere = take(n);
    s.bestSplit = take(n);
    for (int side = 0; side < 2; ++side) {
        s.gainTo[side] = take(n);
        s.heapNode[side] = take(n);
        s.heapPos[side] = take(n);
    }
    s.locked = take(n);
    s.moveLog = take(3LL * n);
    s.queue = take(n);
    s.marker = take(n);
    s.match = take(n);
    s.order = take(n);
    s.count = take(n + 1LL);
    // The refinement, which files nodes in heaps, never matches or orders.
    s.heapKey[0] = s.match;
    s.heapKey[1] = s.order;
    return s;
}

// Per-node arrays: the scratch, then group, positionNode and rootLocal (n
// each). The graph stack holds the merged graph, kept whole for the halos of
// the leaves, and above it, at any time, disjoint parts of it plus the parts
// being written (twice its size again). levels holds the cleaned
// graph with its transpose at first, then the coarsened graphs of one
// bisection, or a leaf's lists and mmd's arrays.
NdWorkSizes NdWorkArraySizes(int n, int adjacencyCount)
{
    const long long nodes = std::max(n, 1);
    const long long entries = std::max(adjacencyCount, 0);
    return {NdScratchSize(static_cast<int>(nodes)) + 3 * nodes, 3 * (8 * nodes + entries) + 64,
            8 * nodes + 5 * entries + 64};
}

// Sets aside the nodes of degree above max(16, 10 sqrt(n)) (rows that reach
// most of the graph, as in optimisation problems), merges indistinguishable
// nodes, dissects the merged graph, then expands: the nodes of a merged node
// take consecutive positions in increasing node order, and the dense nodes
// come last, in increasing order.
bool nd(int n, const int* adjStart, const int* adjList, int* invPerm, int* perm, const NdWorkArrays& work)
{
    if (n < 1) return false;
    if (n >= (1 << 29)) {
        for (int k = 0; k < n; ++k) perm[k] = invPerm[k] = k + 1;
        return false;
    }
    const NdWorkSizes sizes = NdWorkArraySizes(n, adjStart[n] - 1);
    const NdScratch s = NdCarveScratch(n, work.nodeArrays);
    int* group = work.nodeArrays + NdScratchSize(n);
    int* positionNode = group + n;
    int* rootLocal = positionNode + n;
    NdArena levels{work.levels, sizes.levels, 0};
    NdArena stack{work.graphStack, sizes.graphStack, 0};

    const NdGraph clean = NdCleanGraph(n, adjStart, adjList, levels, s);
    const int denseDegree = std::max(16, static_cast<int>(10.0 * std::sqrt(static_cast<double>(n))));
    const int merged = NdMergeNodes(clean, denseDegree, s, group);
    const long long rootOffset = NdWriteMergedGraph(clean, group, merged, stack, s);
    levels.top = 0;
    if (merged > 0) {
        // The dissection takes apart a copy; the merged graph stays below it.
        const long long rootSize = stack.top - rootOffset;
        int* copy = stack.Take(rootSize);
        std::copy(stack.base + rootOffset, stack.base + rootOffset + rootSize, copy);
        for (int c = 0; c < merged; ++c) rootLocal[c] = -1;
        NdDissect(stack, rootOffset + rootSize, NdRecordGraph(stack.base + rootOffset), rootLocal, levels, s,
                  positionNode);
    }

    // Nodes of each merged node, in increasing order, by a counting sort.
    int* first = s.count;
    int* nodes = s.queue;
    for (int c = 0; c <= merged; ++c) first[c] = 0;
    for (int v = 0; v < n; ++v) {
        if (group[v] >= 0) ++first[group[v] + 1];
    }
    for (int c = 0; c < merged; ++c) first[c + 1] += first[c];
    for (int v = 0; v < n; ++v) {
        if (group[v] >= 0) nodes[first[group[v]]++] = v;
    }
    int k = 0;
    for (int position = 0; position < merged; ++position) {
        const int c = positionNode[position];
        const int begin = c == 0 ? 0 : first[c - 1];
        for (int i = begin; i < first[c]; ++i) perm[k++] = nodes[i] + 1;
    }
    for (int v = 0; v < n; ++v) {
        if (group[v] < 0) perm[k++] = v + 1;
    }
    for (int position = 0; position < n; ++position) invPerm[perm[position] - 1] = position + 1;
    return true;
}
