#include "NdState.h"

// The graph of the caller's 1-based lists, 0-based, in levels: a neighbour
// is kept once, and only when it lies in 1..n, is not the node itself and
// lists the node in turn, so the result is symmetric whatever the lists
// hold. A list whose range is not inside 1..adjStart(n+1)-1 counts as empty.
// Every list comes out in increasing order, so nothing downstream depends on
// the order of the caller's lists. The transpose used for the mirror test is
// given back.
NdGraph NdCleanGraph(int n, const int* adjStart, const int* adjList, NdArena& levels, const NdScratch& s)
{
    const int entries = adjStart[n] - 1;
    NdGraph g;
    g.n = n;
    g.start = levels.Take(n + 1LL);
    g.adj = levels.Take(entries > 0 ? entries : 0);
    int* mark = s.marker;
    for (int v = 0; v < n; ++v) mark[v] = -1;
    int m = 0;
    for (int v = 0; v < n; ++v) {
        g.start[v] = m;
        const int begin = adjStart[v] - 1;
        const int end = adjStart[v + 1] - 1;
        if (begin < 0 || end > entries || begin > end) continue;
        mark[v] = v;
        for (int p = begin; p < end; ++p) {
            const int u = adjList[p] - 1;
            if (u < 0 || u >= n || mark[u] == v) continue;
            mark[u] = v;
            g.adj[m++] = u;
        }
    }
    g.start[n] = m;

    // The transpose by a counting sort: tAdj lists, for each v, the nodes whose
    // lists hold v, in increasing order. Those of them that v lists in turn
    // make v's new list.
    const long long keepTop = levels.top;
    int* tStart = levels.Take(n + 1LL);
    int* tAdj = levels.Take(m);
    for (int v = 0; v <= n; ++v) tStart[v] = 0;
    for (int p = 0; p < m; ++p) ++tStart[g.adj[p] + 1];
    for (int v = 0; v < n; ++v) tStart[v + 1] += tStart[v];
    int* next = s.count;
    for (int v = 0; v < n; ++v) next[v] = tStart[v];
    for (int v = 0; v < n; ++v) {
        for (int p = g.start[v]; p < g.start[v + 1]; ++p) tAdj[next[g.adj[p]]++] = v;
    }
    for (int v = 0; v < n; ++v) mark[v] = -1;
    int kept = 0;
    for (int v = 0; v < n; ++v) {
        for (int p = g.start[v]; p < g.start[v + 1]; ++p) mark[g.adj[p]] = v;
        g.start[v] = kept;
        for (int p = tStart[v]; p < tStart[v + 1]; ++p) {
            if (mark[tAdj[p]] == v) g.adj[kept++] = tAdj[p];
        }
    }
    g.start[n] = kept;
    g.m = kept;
    levels.top = keepTop;
    ZEVRA_ASSERT(NdGraphIsWellFormed(g, true));
    return g;
}
