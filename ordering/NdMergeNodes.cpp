#include "NdState.h"

// Nodes are filed by a hash of their closed neighbourhood (dense neighbours
// left out); within a bucket, in increasing node order, a node absorbs the
// later ones of the same hash and degree whose closed neighbourhood its own
// marks cover, which makes the two equal.
int NdMergeNodes(const NdGraph& g, int denseDegree, const NdScratch& s, int* group)
{
    const int n = g.n;
    for (int v = 0; v < n; ++v) group[v] = g.start[v + 1] - g.start[v] > denseDegree ? -1 : v;
    int* hash = s.match;
    int* degree = s.order;
    int* bucketStart = s.count;
    for (int b = 0; b <= n; ++b) bucketStart[b] = 0;
    for (int v = 0; v < n; ++v) {
        if (group[v] < 0) continue;
        unsigned sum = static_cast<unsigned>(v) + 1u;
        int d = 0;
        for (int p = g.start[v]; p < g.start[v + 1]; ++p) {
            const int u = g.adj[p];
            if (group[u] < 0) continue;
            sum += static_cast<unsigned>(u) + 1u;
            ++d;
        }
        hash[v] = static_cast<int>(sum % static_cast<unsigned>(n));
        degree[v] = d;
        ++bucketStart[hash[v] + 1];
    }
    for (int b = 0; b < n; ++b) bucketStart[b + 1] += bucketStart[b];
    int* bucketed = s.queue;
    int* next = s.locked;
    for (int b = 0; b < n; ++b) next[b] = bucketStart[b];
    for (int v = 0; v < n; ++v) {
        if (group[v] >= 0) bucketed[next[hash[v]]++] = v;
    }
    int* mark = s.marker;
    for (int v = 0; v < n; ++v) mark[v] = -1;
    for (int b = 0; b < n; ++b) {
        for (int i = bucketStart[b]; i < bucketStart[b + 1]; ++i) {
            const int v = bucketed[i];
            if (group[v] != v) continue;
            bool marked = false;
            for (int j = i + 1; j < bucketStart[b + 1]; ++j) {
                const int u = bucketed[j];
                if (group[u] != u || degree[u] != degree[v]) continue;
                if (!marked) {
                    mark[v] = v;
                    for (int p = g.start[v]; p < g.start[v + 1]; ++p) mark[g.adj[p]] = v;
                    marked = true;
                }
                bool same = mark[u] == v;
                for (int p = g.start[u]; p < g.start[u + 1] && same; ++p) {
                    const int w = g.adj[p];
                    same = group[w] < 0 || mark[w] == v;
                }
                if (same) group[u] = v;
            }
        }
    }
    // Number the merged nodes by their lowest node; a node's representative
    // is numbered before it.
    int merged = 0;
    for (int v = 0; v < n; ++v) {
        if (group[v] < 0) continue;
        group[v] = group[v] == v ? merged++ : group[group[v]];
    }
    return merged;
}
