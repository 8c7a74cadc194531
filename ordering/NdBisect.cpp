#include "NdState.h"

#include <algorithm>

namespace {

// Coarsening stops at this many nodes; the initial bisection is found there.
const int kCoarsestNodes = 100;
// Most levels kept; each one shrinks the graph by at least a twentieth.
const int kMaxLevels = 64;
// Refinement passes per level on the way back up.
const int kRefinePasses = 6;
// Each part may hold up to this fraction of the graph's weight: a looser
// balance than a partitioner's, since a smaller separator saves more fill
// than an even split.
const double kPartFraction = 0.7;
// The separator is formed at the finest level whose nodes weigh at most this
// much on average; coarser levels carry an edge bisection, since a vertex
// separator made of heavy coarse nodes is far too thick to refine well.
const double kSeparatorNodeWeight = 5.0;
// Initial bisections tried on the coarsest graph: more for the graphs whose
// separators weigh most in the fill.
const int kLargeGraphNodes = 2000;
const int kTrialsLarge = 10;
const int kTrialsSmall = 3;
// Graphs from this size on whose nodes have at least kDenseDegree neighbours
// on average are carried up twice, the edge bisection held to the part
// fraction and then to kTightCutFraction: where edges are dense (27-point
// stencils, finite elements with several unknowns per node) the fewest cut
// edges, which the loose balance lets the refinement chase into lopsided
// cuts, need not give the fewest separator nodes; an even cut often does.
// The lighter separator is kept.
const int kTwoBalancesNodes = 2000;
const int kDenseDegree = 10;
const double kTightCutFraction = 0.55;

// The levels of one bisection: graphs[0] is the graph itself, cmaps[l] maps
// the nodes of graphs[l] to those of graphs[l + 1].
struct Hierarchy {
    NdGraph graphs[kMaxLevels + 1];
    int* cmaps[kMaxLevels];
    int depth = 0;
    int separatorLevel = 0;
};

// Turns an edge bisection into a vertex separator: every node with a
// neighbour in the other part joins it, and the refinement that follows
// thins this wide separator, choosing from both sides which nodes to keep.
void CutToSeparator(const NdGraph& g, int* where, int* onBoundary)
{
    for (int v = 0; v < g.n; ++v) {
        onBoundary[v] = 0;
        for (int p = g.start[v]; p < g.start[v + 1] && onBoundary[v] == 0; ++p) {
            onBoundary[v] = where[g.adj[p]] != where[v];
        }
    }
    for (int v = 0; v < g.n; ++v) {
        if (onBoundary[v] != 0) where[v] = kNdSeparator;
    }
}

void Coarsen(const NdGraph& g, long long totalWeight, NdArena& levels, const NdScratch& s, Hierarchy& h)
{
    const int maxNodeWeight = static_cast<int>(1.5 * static_cast<double>(totalWeight) / kCoarsestNodes) + 1;
    h.graphs[0] = g;
    while (h.depth < kMaxLevels && h.graphs[h.depth].n > kCoarsestNodes) {
        int* cmap = levels.Take(h.graphs[h.depth].n);
        if (cmap == nullptr) break;
        if (!NdCoarsen(h.graphs[h.depth], maxNodeWeight, 0, levels, s, cmap, h.graphs[h.depth + 1])) {
            levels.top -= h.graphs[h.depth].n;
            break;
        }
        h.cmaps[h.depth] = cmap;
        ++h.depth;
    }
    while (h.separatorLevel < h.depth &&
           static_cast<double>(totalWeight) <= kSeparatorNodeWeight * h.graphs[h.separatorLevel + 1].n) {
        ++h.separatorLevel;
    }
}

// Finds an edge bisection of the coarsest graph and carries it up: refined
// as an edge bisection down to the separator level, turned into a vertex
// separator there and refined as one on the finer levels. The levels
// alternate between where and s.whereCoarse so that level 0 ends in where.
void Uncoarsen(const Hierarchy& h, int maxPartWeight, int maxCutPart, const NdScratch& s, int* where)
{
    auto whereOf = [&](int level) { return level % 2 == 0 ? where : s.whereCoarse; };
    const int trials = h.graphs[0].n >= kLargeGraphNodes ? kTrialsLarge : kTrialsSmall;
    NdInitialCut(h.graphs[h.depth], maxCutPart, trials, 0, s, whereOf(h.depth));
    for (int level = h.depth; level >= 0; --level) {
        const NdGraph& g = h.graphs[level];
        int* fineWhere = whereOf(level);
        if (level < h.depth) {
            const int* coarseWhere = whereOf(level + 1);
            for (int v = 0; v < g.n; ++v) fineWhere[v] = coarseWhere[h.cmaps[level][v]];
            if (level >= h.separatorLevel) NdRefineCut(g, maxCutPart, kRefinePasses, s, fineWhere);
        }
        if (level == h.separatorLevel) CutToSeparator(g, fineWhere, s.bestWhere);
        if (level <= h.separatorLevel) NdRefineSeparator(g, maxPartWeight, kRefinePasses, s, fineWhere);
    }
}

// The separator's weight and the heavier part's, to compare separators by.
void Measure(const NdGraph& g, const int* where, long long* key)
{
    long long weight[3] = {0, 0, 0};
    for (int v = 0; v < g.n; ++v) weight[where[v]] += g.nodeWeight[v];
    key[0] = weight[kNdSeparator];
    key[1] = std::max(weight[0], weight[1]);
}

}  // namespace

// Multilevel bisection: coarsens g once, then carries a bisection back up
// (twice for large graphs of dense edges, under two balances of the edge
// bisection, keeping the lighter separator, then the better balanced).
void NdBisect(const NdGraph& g, NdArena& levels, const NdScratch& s, int* where)
{
    const long long savedTop = levels.top;
    long long totalWeight = 0;
    for (int v = 0; v < g.n; ++v) totalWeight += g.nodeWeight[v];
    const int maxPartWeight = static_cast<int>(kPartFraction * static_cast<double>(totalWeight));
    Hierarchy h;
    Coarsen(g, totalWeight, levels, s, h);
    Uncoarsen(h, maxPartWeight, maxPartWeight, s, where);
    if (g.n >= kTwoBalancesNodes && g.m >= static_cast<long long>(kDenseDegree) * g.n) {
        long long loose[2];
        Measure(g, where, loose);
        std::copy(where, where + g.n, s.bestSplit);
        const int maxCutPart = static_cast<int>(kTightCutFraction * static_cast<double>(totalWeight));
        Uncoarsen(h, maxPartWeight, maxCutPart, s, where);
        long long tight[2];
        Measure(g, where, tight);
        if (!std::lexicographical_compare(tight, tight + 2, loose, loose + 2)) {
            std::copy(s.bestSplit, s.bestSplit + g.n, where);
        }
    }
    levels.top = savedTop;
}
