#include "NdHeap.h"
#include "NdState.h"

#include <algorithm>

namespace {

// Moves v to the other part, keeping the gains of v and its neighbours, the
// part weights and the cut up to date; changed(u, rose) follows each
// neighbour's change of gain at once, so that a heap holding it can be
// mended before the next.
template <class Changed>
void MoveNode(const NdGraph& g, int v, int* where, int* gain, long long* weight, long long& cut, Changed changed)
{
    const int from = where[v];
    const int to = 1 - from;
    cut -= gain[v];
    gain[v] = -gain[v];
    where[v] = to;
    weight[from] -= g.nodeWeight[v];
    weight[to] += g.nodeWeight[v];
    for (int p = g.start[v]; p < g.start[v + 1]; ++p) {
        const int u = g.adj[p];
        const int w = NdEdgeWeight(g, p);
        const bool rose = where[u] != to;
        gain[u] += rose ? 2 * w : -2 * w;
        changed(u, rose);
    }
}

}  // namespace

// Fiduccia-Mattheyses passes on an edge bisection (where[v] in {0, 1}): the
// gain of a node is the weight of its edges to the other part less that of
// its edges inside its own. Each pass files the nodes on the cut in a heap
// per part and repeatedly moves the node of highest gain out of either part
// (ties: out of the heavier part) while the receiving part stays within the
// limit, locks it, and finally moves back the nodes moved after the best
// bisection seen; passes stop when one finds nothing better. Gains are
// computed once and kept up to date move by move; a node lies on the cut
// when it has an edge to the other part, that is when its gain is above
// minus its weighted degree, which never changes.
long long NdRefineCut(const NdGraph& g, int maxPartWeight, int passes, const NdScratch& s, int* where)
{
    const int n = g.n;
    int* gain = s.gainTo[0];
    int* degree = s.gainTo[1];  // weighted
    long long weight[2] = {0, 0};
    long long cut = 0;
    for (int v = 0; v < n; ++v) {
        weight[where[v]] += g.nodeWeight[v];
        s.heapPos[0][v] = -1;
        s.heapPos[1][v] = -1;
        s.locked[v] = 0;
        int outside = 0;
        int inside = 0;
        for (int p = g.start[v]; p < g.start[v + 1]; ++p) {
            (where[g.adj[p]] == where[v] ? inside : outside) += NdEdgeWeight(g, p);
        }
        gain[v] = outside - inside;
        degree[v] = outside + inside;
        cut += outside;
    }
    cut /= 2;
    NdHeap heap[2] = {{s.heapNode[0], s.heapKey[0], s.heapPos[0], gain, 0},
                      {s.heapNode[1], s.heapKey[1], s.heapPos[1], gain, 0}};
    const int patience = std::max(50, std::min(n / 20, 300));
    for (int pass = 1; pass <= passes; ++pass) {
        for (int v = 0; v < n; ++v) {
            if (gain[v] > -degree[v]) heap[where[v]].Append(v);
        }
        heap[0].Build();
        heap[1].Build();
        NdPassBest best{NdScoreOf(weight[0], weight[1], cut, maxPartWeight), 0, patience, 0};
        int logLength = 0;
        while (logLength < n) {
            int candidate[2];
            bool allowed[2];
            for (int from = 0; from < 2; ++from) {
                candidate[from] = heap[from].Top();
                allowed[from] =
                    candidate[from] >= 0 && weight[1 - from] + g.nodeWeight[candidate[from]] <= maxPartWeight;
            }
            if (!allowed[0] && !allowed[1]) break;
            int from;
            if (allowed[0] && allowed[1]) {
                const int gain0 = gain[candidate[0]];
                const int gain1 = gain[candidate[1]];
                from = gain0 > gain1 ? 0 : gain1 > gain0 ? 1 : (weight[0] >= weight[1] ? 0 : 1);
            } else {
                from = allowed[0] ? 0 : 1;
            }
            const int v = candidate[from];
            heap[from].Remove(v);
            s.locked[v] = pass;
            s.moveLog[logLength++] = v;
            MoveNode(g, v, where, gain, weight, cut, [&](int u, bool rose) {
                if (s.locked[u] == pass) return;
                NdHeap& h = heap[where[u]];
                if (s.heapPos[where[u]][u] < 0) {
                    h.Insert(u);
                } else {
                    rose ? h.Raised(u) : h.Lowered(u);
                }
            });
            if (!best.Record(NdScoreOf(weight[0], weight[1], cut, maxPartWeight), logLength)) break;
        }
        heap[0].Clear();
        heap[1].Clear();
        for (int i = logLength - 1; i >= best.logLength; --i) {
            MoveNode(g, s.moveLog[i], where, gain, weight, cut, [](int, bool) {});
        }
        if (best.logLength == 0) break;
    }
    return cut;
}
