/*
 * Tests a compressed adjacency structure entry by entry, stopping at the first broken rule; the
 * mirror test is optional.
 */
#include "NdState.h"

#include <algorithm>

bool NdGraphIsWellFormed(const NdGraph& g, bool symmetric)
{
    if (g.n < 0 || g.start[0] != 0 || g.start[g.n] != g.m) {
        return false;
    }
    for (int v = 0; v < g.n; ++v) {
        if (g.start[v + 1] < g.start[v] || (g.nodeWeight != nullptr && g.nodeWeight[v] < 1)) {
            return false;
        }
        for (int p = g.start[v]; p < g.start[v + 1]; ++p) {
            const int u = g.adj[p];
            if (u < 0 || u >= g.n || u == v || NdEdgeWeight(g, p) < 1) {
                return false;
            }
            // The search needs u's list in increasing order, which NdCleanGraph produces;
            // NdCoarsen lists neighbours in the order met, so its check passes false.
            if (symmetric && !std::binary_search(g.adj + g.start[u], g.adj + g.start[u + 1], v)) {
                return false;
            }
        }
    }
    return true;
}
