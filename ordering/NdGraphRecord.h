#pragma once

#include "NdState.h"

// A graph waiting to be dissected, stored in the graph stack as one run of
// ints: a header, then start (n+1), adj (m), nodeWeight (n) and label (n),
// the label of a node being its node in the merged graph of the whole problem.
// The header's kNdHeaderInts ints hold n, m, the first new position of the
// graph's block of positions, and the offset of the record below it in the
// stack (-1 none).
const int kNdHeaderInts = 4;

inline long long NdRecordSize(int n, int m) { return kNdHeaderInts + (n + 1LL) + m + 2LL * n; }

inline NdGraph NdRecordGraph(int* record)
{
    NdGraph g;
    g.n = record[0];
    g.m = record[1];
    g.start = record + kNdHeaderInts;
    g.adj = g.start + g.n + 1;
    g.nodeWeight = g.adj + g.m;
    return g;
}

inline int* NdRecordLabel(int* record) { return NdRecordGraph(record).nodeWeight + record[0]; }

// Orders the graph of the record at rootOffset of stack (the top record, a
// copy of root) by nested dissection: positionNode[k] receives the label of
// the node given position k, for k in the root's block of positions.
// rootLocal: an entry per node of root, all -1.
void NdDissect(NdArena& stack, long long rootOffset, const NdGraph& root, int* rootLocal, NdArena& levels,
               const NdScratch& s, int* positionNode);

// Writes the merged graph of g (group from NdMergeNodes, `merged` nodes) as
// the first record of stack, with the block of positions from 0: merged node
// c weighs its number of nodes and neighbours the merged nodes of its lowest
// node's neighbours (dense ones left out). Returns the record's offset, -1
// when it does not fit.
long long NdWriteMergedGraph(const NdGraph& g, const int* group, int merged, NdArena& stack, const NdScratch& s);
