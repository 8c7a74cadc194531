#include "NdState.h"

#include <algorithm>

namespace {

// Grows part 0 breadth-first from seed until it holds half the weight (going
// on from the lowest unreached node when a component runs out); the rest is
// part 1.
void GrowPart(const NdGraph& g, int seed, long long totalWeight, const NdScratch& s, int* where)
{
    const int n = g.n;
    for (int v = 0; v < n; ++v) where[v] = 1;
    long long grown = 0;
    int head = 0;
    int tail = 0;
    int nextUnreached = 0;
    int start = seed;
    while (2 * grown < totalWeight) {
        if (head == tail) {
            if (start < 0) {
                while (nextUnreached < n && where[nextUnreached] != 1) ++nextUnreached;
                if (nextUnreached == n) break;
                start = nextUnreached;
            }
            where[start] = 0;
            grown += g.nodeWeight[start];
            s.queue[tail++] = start;
            start = -1;
            continue;
        }
        const int v = s.queue[head++];
        for (int p = g.start[v]; p < g.start[v + 1] && 2 * grown < totalWeight; ++p) {
            const int u = g.adj[p];
            if (where[u] != 1) continue;
            where[u] = 0;
            grown += g.nodeWeight[u];
            s.queue[tail++] = u;
        }
    }
}

}  // namespace

// Tries `trialCount` bisections grown from a fixed sequence of starting nodes
// (the same for the same graph and seed), each refined, and keeps the best:
// within the balance limit first, then the smallest cut, then the better
// balanced.
void NdInitialCut(const NdGraph& g, int maxPartWeight, int trialCount, unsigned seed, const NdScratch& s, int* where)
{
    const int n = g.n;
    long long totalWeight = 0;
    for (int v = 0; v < n; ++v) totalWeight += g.nodeWeight[v];
    const int trials = std::min(n, trialCount);
    NdSplitScore best{};
    unsigned state = 12345u + 0x9e3779b9u * seed;
    for (int trial = 0; trial < trials; ++trial) {
        state = state * 1103515245u + 12345u;
        const int start = static_cast<int>((state >> 8) % static_cast<unsigned>(n));
        GrowPart(g, start, totalWeight, s, where);
        const long long cut = NdRefineCut(g, maxPartWeight, 10, s, where);
        long long part[2] = {0, 0};
        for (int v = 0; v < n; ++v) part[where[v]] += g.nodeWeight[v];
        const NdSplitScore score = NdScoreOf(part[0], part[1], cut, maxPartWeight);
        if (trial == 0 || score < best) {
            best = score;
            std::copy(where, where + n, s.bestWhere);
        }
    }
    std::copy(s.bestWhere, s.bestWhere + n, where);
}
