#include "NdState.h"

#include <algorithm>
#include <cstring>

namespace {

// Visiting order of the matching: a shuffle by a fixed generator, then
// stably sorted by degree, so that low-degree nodes choose first.
void VisitingOrder(const NdGraph& g, unsigned seed, const NdScratch& s)
{
    const int n = g.n;
    int* shuffled = s.queue;
    for (int v = 0; v < n; ++v) shuffled[v] = v;
    unsigned state = 2463534242u + 0x9e3779b9u * seed;
    for (int i = n - 1; i > 0; --i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const int j = static_cast<int>(state % static_cast<unsigned>(i + 1));
        std::swap(shuffled[i], shuffled[j]);
    }
    int maxDegree = 0;
    for (int v = 0; v < n; ++v) maxDegree = std::max(maxDegree, g.start[v + 1] - g.start[v]);
    int* first = s.count;  // maxDegree + 1 <= n entries
    std::fill(first, first + maxDegree + 1, 0);
    for (int v = 0; v < n; ++v) ++first[g.start[v + 1] - g.start[v]];
    int total = 0;
    for (int d = 0; d <= maxDegree; ++d) {
        const int c = first[d];
        first[d] = total;
        total += c;
    }
    for (int i = 0; i < n; ++i) {
        const int v = shuffled[i];
        s.order[first[g.start[v + 1] - g.start[v]]++] = v;
    }
}

}  // namespace

// Heavy-edge matching: each unmatched node, in the visiting order, is matched
// with the unmatched neighbour joined by the heaviest edge (the first met on
// ties) whose combined weight stays within maxNodeWeight, or stays alone.
// Coarse nodes are numbered by their smaller fine node; a coarse node's list
// merges its fine nodes' lists, adding the weights of edges to the same
// coarse node and dropping the edges inside it.
bool NdCoarsen(const NdGraph& fine, int maxNodeWeight, unsigned seed, NdArena& levels, const NdScratch& s, int* cmap,
               NdGraph& coarse)
{
    const int n = fine.n;
    VisitingOrder(fine, seed, s);
    int* match = s.match;
    for (int v = 0; v < n; ++v) match[v] = -1;
    for (int i = 0; i < n; ++i) {
        const int v = s.order[i];
        if (match[v] >= 0) continue;
        int partner = v;
        int heaviest = 0;
        for (int p = fine.start[v]; p < fine.start[v + 1]; ++p) {
            const int u = fine.adj[p];
            if (match[u] >= 0 || fine.nodeWeight[u] + fine.nodeWeight[v] > maxNodeWeight) continue;
            const int w = NdEdgeWeight(fine, p);
            if (w > heaviest) {
                heaviest = w;
                partner = u;
            }
        }
        match[v] = partner;
        match[partner] = v;
    }
    int nc = 0;
    for (int v = 0; v < n; ++v) {
        if (match[v] >= v) {
            cmap[v] = nc;
            cmap[match[v]] = nc;
            ++nc;
        }
    }
    // A level that hardly shrinks is not worth its memory.
    if (static_cast<long long>(nc) * 20 > 19LL * n) return false;

    const long long savedTop = levels.top;
    coarse.n = nc;
    coarse.start = levels.Take(nc + 1LL);
    coarse.nodeWeight = levels.Take(nc);
    coarse.adj = levels.Take(fine.m);
    coarse.edgeWeight = levels.Take(fine.m);
    if (coarse.edgeWeight == nullptr) {
        levels.top = savedTop;
        return false;
    }
    // Coarse node -> its latest position in a list; it is in the list being
    // built exactly when that position is not before the list's start.
    int* slot = s.marker;
    for (int c = 0; c < nc; ++c) slot[c] = -1;
    // Locals, so that the stores into the coarse lists do not make the
    // compiler read the fine graph's arrays anew at every entry.
    const int* fineStart = fine.start;
    const int* fineAdj = fine.adj;
    const int* fineEdgeWeight = fine.edgeWeight;
    int* coarseAdj = coarse.adj;
    int* coarseEdgeWeight = coarse.edgeWeight;
    int m = 0;
    for (int v = 0; v < n; ++v) {
        if (match[v] < v) continue;
        const int c = cmap[v];
        const int listStart = m;
        coarse.start[c] = listStart;
        coarse.nodeWeight[c] = fine.nodeWeight[v] + (match[v] != v ? fine.nodeWeight[match[v]] : 0);
        const int members[2] = {v, match[v]};
        for (int k = 0; k < (match[v] != v ? 2 : 1); ++k) {
            const int f = members[k];
            const int end = fineStart[f + 1];
            for (int p = fineStart[f]; p < end; ++p) {
                const int cu = cmap[fineAdj[p]];
                if (cu == c) continue;
                const int w = fineEdgeWeight != nullptr ? fineEdgeWeight[p] : 1;
                if (slot[cu] < listStart) {
                    slot[cu] = m;
                    coarseAdj[m] = cu;
                    coarseEdgeWeight[m] = w;
                    ++m;
                } else {
                    coarseEdgeWeight[slot[cu]] += w;
                }
            }
        }
    }
    coarse.start[nc] = m;
    coarse.m = m;
    // Close the gap between the lists and their weights, and give back the rest.
    std::memmove(coarse.adj + m, coarse.edgeWeight, static_cast<std::size_t>(m) * sizeof(int));
    coarse.edgeWeight = coarse.adj + m;
    levels.top = (coarse.adj - levels.base) + 2LL * m;
    ZEVRA_ASSERT(NdGraphIsWellFormed(coarse, false));
    return true;
}
