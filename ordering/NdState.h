#pragma once

// Working types of the nested dissection ordering (NestedDissectionOrder.h). Everything lives in
// the three work arrays the caller passes; all numbering here is 0-based.

#include "ZevraAssert.h"

// A graph: the neighbours of v are adj[start[v] .. start[v+1]-1], each edge
// stored in both directions, no self-loops, no repeats. nodeWeight counts the
// original nodes a node stands for; edgeWeight null means every edge weighs 1.
struct NdGraph {
    int n = 0;
    int m = 0;
    int* start = nullptr;
    int* adj = nullptr;
    int* nodeWeight = nullptr;
    int* edgeWeight = nullptr;
};

inline int NdEdgeWeight(const NdGraph& g, int p) { return g.edgeWeight != nullptr ? g.edgeWeight[p] : 1; }

// Whether g is a graph as above, as a writer must leave it: start from 0,
// never decreasing, to m; neighbours within 0 .. n-1, none the node itself;
// positive node and edge weights. When symmetric is asked, every edge is
// also stored the other way (the lists then must increase). It walks every
// entry: a check for ZEVRA_ASSERT.
bool NdGraphIsWellFormed(const NdGraph& g, bool symmetric);

// Bump allocator over one work array: Take hands out the next count ints, or
// null when they do not fit; space is given back by resetting top.
struct NdArena {
    int* base = nullptr;
    long long capacity = 0;
    long long top = 0;

    int* Take(long long count)
    {
        ZEVRA_ASSERT(top >= 0 && top <= capacity);
        if (count < 0 || capacity - top < count) return nullptr;
        int* p = base + top;
        top += count;
        return p;
    }
};

// Sides of a vertex separator: where[v] is 0 or 1 for the two parts, 2 for
// the separator.
const int kNdSeparator = 2;

// How good a split into two parts is, compared lexicographically: the weight
// by which the heavier part passes the balance limit, then the cost (the cut
// of an edge bisection, or the weight of a separator), then the imbalance.
struct NdSplitScore {
    long long excess;
    long long cost;
    long long imbalance;

    bool operator<(const NdSplitScore& o) const
    {
        if (excess != o.excess) return excess < o.excess;
        if (cost != o.cost) return cost < o.cost;
        return imbalance < o.imbalance;
    }
};

inline NdSplitScore NdScoreOf(long long part0, long long part1, long long cost, int maxPartWeight)
{
    const long long heavier = part0 > part1 ? part0 : part1;
    const long long lighter = part0 > part1 ? part1 : part0;
    return {heavier > maxPartWeight ? heavier - maxPartWeight : 0, cost, heavier - lighter};
}

// The best split met in a refinement pass: Record takes the split after each
// move (the move log then `logLength` long) and returns false once `patience`
// moves in a row have found nothing better, which ends the pass.
struct NdPassBest {
    NdSplitScore score;
    long long logLength;
    int patience;
    int sinceBest;

    bool Record(const NdSplitScore& now, long long length)
    {
        if (now < score) {
            score = now;
            logLength = length;
            sinceBest = 0;
            return true;
        }
        return ++sinceBest <= patience;
    }
};

// Per-node scratch, each array indexed by the nodes of the graph at hand
// (at most the n of the whole graph). See NdScratchSize for the layout.
struct NdScratch {
    int* whereFine;     // separator side per node of the finer level
    int* whereCoarse;   // the same for the coarser level
    int* bestWhere;     // best initial bisection so far
    int* bestSplit;     // best separator of the whole graph so far
    int* gainTo[2];     // separator node: weight it removes from the separator by moving to side s
    int* heapNode[2];   // max-heaps of separator nodes by gainTo[s]
    int* heapPos[2];    // position in heapNode[s], -1 when absent
    int* heapKey[2];    // gainTo[s] of heapNode[s][i], beside it; the memory of match and order
    int* locked;        // pass stamp of nodes moved in the current pass
    int* moveLog;       // 4 * node + previous side, per change of side in a pass (3n entries)
    int* queue;         // breadth-first queues, visiting orders
    int* marker;        // stamps of set membership
    int* match;         // partner in the matching, hash values
    int* order;         // visiting orders, degrees, per-part cursors
    int* count;         // n + 1: counting sorts
};

// Ints of per-node scratch for n nodes, besides what NestedDissectionOrder.cpp keeps itself.
inline long long NdScratchSize(int n) { return 19LL * n + 1; }

// Carves the scratch arrays out of `memory` (NdScratchSize(n) ints).
NdScratch NdCarveScratch(int n, int* memory);

// The symmetric graph of the caller's 1-based lists (NestedDissectionOrder.h), taken from levels.
NdGraph NdCleanGraph(int n, const int* adjStart, const int* adjList, NdArena& levels, const NdScratch& s);

// Merges nodes of the same closed neighbourhood, leaving out the nodes of
// degree above denseDegree: group[v] receives v's merged node, numbered in
// the order of their lowest nodes, or -1 for a dense node. Returns the
// number of merged nodes.
int NdMergeNodes(const NdGraph& g, int denseDegree, const NdScratch& s, int* group);

// Splits g into two parts and a separator: where[v] in {0, 1, kNdSeparator},
// no edge between part 0 and part 1, the parts of roughly equal weight.
// levels holds the coarsened graphs; its space is given back on return.
void NdBisect(const NdGraph& g, NdArena& levels, const NdScratch& s, int* where);

// One level of coarsening by heavy-edge matching: writes cmap (fine node ->
// coarse node) and builds the coarse graph in levels. Returns false, taking
// nothing, when the coarse graph would not fit or would not be smaller.
bool NdCoarsen(const NdGraph& fine, int maxNodeWeight, unsigned seed, NdArena& levels, const NdScratch& s, int* cmap,
               NdGraph& coarse);

// An edge bisection of a small graph (where[v] in {0, 1}), grown from `trials`
// starting nodes and refined; the best (feasible, then smallest cut) wins.
void NdInitialCut(const NdGraph& g, int maxPartWeight, int trials, unsigned seed, const NdScratch& s, int* where);

// Fiduccia-Mattheyses refinement of the edge bisection in where, keeping each
// part at most maxPartWeight. Returns the weight of the cut.
long long NdRefineCut(const NdGraph& g, int maxPartWeight, int passes, const NdScratch& s, int* where);

// Fiduccia-Mattheyses refinement of the vertex separator in where: moves
// separator nodes into a part, pulling their neighbours on the other side into
// the separator, while that lightens the separator and keeps each part at
// most maxPartWeight. Returns the separator's weight.
int NdRefineSeparator(const NdGraph& g, int maxPartWeight, int passes, const NdScratch& s, int* where);

// Orders g by minimum degree into order[0 .. g.n-1] (node numbers of g),
// with `space` holding at least 7 g.n + g.m + 2 ints.
void NdLeafOrder(const NdGraph& g, int* space, int* order);

// Orders the leaf (a part of root whose nodes of root are label[0 .. n-1])
// by minimum degree counting its halo, the nodes of root next to it, into
// order[0 .. n-1]. rootLocal has an entry per node of root, -1 on entry and
// on return; space holds spaceSize ints. Returns false, ordering nothing,
// when the leaf and its halo are too large for the explicit method.
bool NdHaloOrder(const NdGraph& leaf, const int* label, const NdGraph& root, int* rootLocal, int* space,
                 long long spaceSize, int* order);
