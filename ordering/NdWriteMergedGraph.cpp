/*
 * Builds the graph of merged nodes as a record in the stack arena and returns its offset, or -1
 * without space. One edge walk runs twice, to size the record, then fill it.
 */
#include "NdGraphRecord.h"

long long NdWriteMergedGraph(const NdGraph& g, const int* group, int merged, NdArena& stack, const NdScratch& s)
{
    int* representative = s.queue;  // merged node -> its lowest node
    int* members = s.count;
    for (int c = 0; c < merged; ++c) members[c] = 0;
    // Going downwards leaves the lowest node as the last one written.
    for (int v = g.n - 1; v >= 0; --v) {
        if (group[v] < 0) continue;
        representative[group[v]] = v;
        ++members[group[v]];
    }
    int* mark = s.marker;
    for (int c = 0; c < merged; ++c) mark[c] = -1;
    // Calls visit(c, d) for every merged neighbour d of merged node c, once each.
    auto forEachEdge = [&](auto visit) {
        for (int c = 0; c < merged; ++c) {
            // Nodes of a group share their closed neighbourhood, so one node's list gives all
            // merged neighbours.
            const int v = representative[c];
            mark[c] = c;
            for (int p = g.start[v]; p < g.start[v + 1]; ++p) {
                const int d = group[g.adj[p]];
                if (d < 0 || mark[d] == c) continue;
                mark[d] = c;
                visit(c, d);
            }
        }
    };
    long long entries = 0;
    forEachEdge([&](int, int) { ++entries; });
    const long long offset = stack.top;
    int* record = stack.Take(NdRecordSize(merged, static_cast<int>(entries)));
    if (record == nullptr) return -1;
    record[0] = merged;
    record[1] = static_cast<int>(entries);
    record[2] = 0;
    NdSetBelow(record, -1);
    NdGraph root = NdRecordGraph(record);
    // Marks left by the counting pass would make the filling pass skip edges.
    for (int c = 0; c < merged; ++c) mark[c] = -1;
    int m = 0;
    int filled = 0;  // merged nodes whose start is written
    root.start[0] = 0;
    // Nodes without edges get their start late: with two edges at 0 and none at 1, the first edge
    // of 2 sets start[1] and start[2] to 2.
    forEachEdge([&](int c, int d) {
        while (filled < c) root.start[++filled] = m;
        root.adj[m++] = d;
    });
    while (filled < merged) root.start[++filled] = m;
    // The filling pass writes what the counting pass counted.
    ZEVRA_ASSERT(m == entries);
    int* label = NdRecordLabel(record);
    for (int c = 0; c < merged; ++c) {
        root.nodeWeight[c] = members[c];
        label[c] = c;
    }
    ZEVRA_ASSERT(NdGraphIsWellFormed(root, false));
    return offset;
}
