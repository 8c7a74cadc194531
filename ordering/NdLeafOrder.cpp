#include "NdState.h"
#include "MinimumDegree.h"

// Minimum degree on a part too small to dissect: the part's lists, 1-based,
// go into space with mmd's permutation and work arrays after them.
void NdLeafOrder(const NdGraph& g, int* space, int* order)
{
    const int n = g.n;
    int* adjStart = space;
    int* adjList = adjStart + n + 1;
    int* invPerm = adjList + g.m + 1;
    int* perm = invPerm + n;
    int* work = perm + n;
    for (int v = 0; v <= n; ++v) adjStart[v] = g.start[v] + 1;
    for (int p = 0; p < g.m; ++p) adjList[p] = g.adj[p] + 1;
    int subscriptEstimate = 0;
    mmd(n, adjStart, adjList, invPerm, perm, 0, work, work + n, work + 2 * n, work + 3 * n, 2000000000,
        &subscriptEstimate);
    for (int k = 0; k < n; ++k) order[k] = perm[k] - 1;
}
