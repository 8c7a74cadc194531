#include "NdHeap.h"
#include "NdState.h"

#include <algorithm>

namespace {

// gainTo[s][v] for a separator node v: its own weight less that of its
// neighbours in the other part, which moving it into part s pulls into the
// separator.
void ComputeGains(const NdGraph& g, const int* where, const NdScratch& s, int v)
{
    int neighbourWeight[2] = {0, 0};
    for (int p = g.start[v]; p < g.start[v + 1]; ++p) {
        const int side = where[g.adj[p]];
        if (side != kNdSeparator) neighbourWeight[side] += g.nodeWeight[g.adj[p]];
    }
    s.gainTo[0][v] = g.nodeWeight[v] - neighbourWeight[1];
    s.gainTo[1][v] = g.nodeWeight[v] - neighbourWeight[0];
}

}  // namespace

// Each pass files every separator node in two heaps, one per part it could
// move to, and repeatedly makes the best move that keeps the receiving part
// within the limit (ties to the lighter part). A moved node is locked for the
// rest of the pass. Every second pass moves nodes into the lighter part
// only: the separator then drifts towards the heavier part as a whole, which
// the two-sided passes, pulled both ways, seldom do. A pass stops after a run
// of moves without a better separator and is rolled back to the best one
// seen; the passes stop at a one-sided pass that finds nothing better. The log of side changes lets the rollback restore
// where[] exactly.
int NdRefineSeparator(const NdGraph& g, int maxPartWeight, int passes, const NdScratch& s, int* where)
{
    const int n = g.n;
    long long weight[3] = {0, 0, 0};
    for (int v = 0; v < n; ++v) {
        weight[where[v]] += g.nodeWeight[v];
        s.heapPos[0][v] = -1;
        s.heapPos[1][v] = -1;
        s.locked[v] = 0;
    }
    NdHeap heap[2] = {{s.heapNode[0], s.heapKey[0], s.heapPos[0], s.gainTo[0], 0},
                      {s.heapNode[1], s.heapKey[1], s.heapPos[1], s.gainTo[1], 0}};
    const long long logCapacity = 3LL * n;
    const int patience = std::max(30, std::min(n / 40, 300));

    for (int pass = 1; pass <= passes; ++pass) {
        for (int v = 0; v < n; ++v) {
            if (where[v] != kNdSeparator) continue;
            ComputeGains(g, where, s, v);
            heap[0].Append(v);
            heap[1].Append(v);
        }
        heap[0].Build();
        heap[1].Build();
        // Every second pass moves nodes into the lighter part only.
        const int onlyInto = pass % 2 == 0 ? (weight[0] <= weight[1] ? 0 : 1) : -1;
        NdPassBest best{NdScoreOf(weight[0], weight[1], weight[kNdSeparator], maxPartWeight), 0, patience, 0};
        long long logLength = 0;
        for (;;) {
            bool allowed[2];
            int candidate[2];
            for (int side = 0; side < 2; ++side) {
                candidate[side] = heap[side].Top();
                allowed[side] =
                    candidate[side] >= 0 && weight[side] + g.nodeWeight[candidate[side]] <= maxPartWeight;
            }
            if (onlyInto >= 0) allowed[1 - onlyInto] = false;
            if (!allowed[0] && !allowed[1]) break;
            int to;
            if (allowed[0] && allowed[1]) {
                const int gain0 = s.gainTo[0][candidate[0]];
                const int gain1 = s.gainTo[1][candidate[1]];
                to = gain0 > gain1 ? 0 : gain1 > gain0 ? 1 : (weight[0] <= weight[1] ? 0 : 1);
            } else {
                to = allowed[0] ? 0 : 1;
            }
            const int other = 1 - to;
            const int v = candidate[to];
            if (logLength + 1 + (g.start[v + 1] - g.start[v]) > logCapacity) break;

            heap[0].Remove(v);
            heap[1].Remove(v);
            s.locked[v] = pass;
            s.moveLog[logLength++] = 4 * v + kNdSeparator;
            where[v] = to;
            weight[kNdSeparator] -= g.nodeWeight[v];
            weight[to] += g.nodeWeight[v];
            for (int p = g.start[v]; p < g.start[v + 1]; ++p) {
                const int u = g.adj[p];
                if (where[u] == kNdSeparator) {
                    // v now lies in `to`: moving u to the other part would pull it in.
                    s.gainTo[other][u] -= g.nodeWeight[v];
                    heap[other].Lowered(u);
                } else if (where[u] == other) {
                    // u touches part `to` now: it joins the separator.
                    s.moveLog[logLength++] = 4 * u + other;
                    where[u] = kNdSeparator;
                    weight[other] -= g.nodeWeight[u];
                    weight[kNdSeparator] += g.nodeWeight[u];
                    // One walk over u's list gives u's gains and raises
                    // those of its separator neighbours: u left part
                    // `other`, so their moves into `to` no longer pull it.
                    // Their heaps are mended after u is filed, in list order.
                    int neighbourWeight[2] = {0, 0};
                    int raised = 0;
                    for (int q = g.start[u]; q < g.start[u + 1]; ++q) {
                        const int x = g.adj[q];
                        const int side = where[x];
                        if (side != kNdSeparator) {
                            neighbourWeight[side] += g.nodeWeight[x];
                        } else {
                            s.gainTo[to][x] += g.nodeWeight[u];
                            s.queue[raised++] = x;
                        }
                    }
                    s.gainTo[0][u] = g.nodeWeight[u] - neighbourWeight[1];
                    s.gainTo[1][u] = g.nodeWeight[u] - neighbourWeight[0];
                    if (s.locked[u] != pass) {
                        heap[0].Insert(u);
                        heap[1].Insert(u);
                    }
                    for (int i = 0; i < raised; ++i) heap[to].Raised(s.queue[i]);
                }
            }
            if (!best.Record(NdScoreOf(weight[0], weight[1], weight[kNdSeparator], maxPartWeight), logLength)) break;
        }
        for (long long i = logLength - 1; i >= best.logLength; --i) {
            const int v = s.moveLog[i] / 4;
            const int side = s.moveLog[i] % 4;
            weight[where[v]] -= g.nodeWeight[v];
            weight[side] += g.nodeWeight[v];
            where[v] = side;
        }
        heap[0].Clear();
        heap[1].Clear();
        if (best.logLength == 0 && onlyInto >= 0) break;
    }
    return static_cast<int>(weight[kNdSeparator]);
}
