#include "NdState.h"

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

// One multilevel bisection: coarsens g level by level, finds a separator on
// the coarsest graph, then carries it back up, refining it at every level.
// The levels alternate between where and s.whereCoarse so that level 0 ends
// in where.
void BisectOnce(const NdGraph& g, long long totalWeight, int maxPartWeight, unsigned seed, NdArena& levels,
                const NdScratch& s, int* where)
{
    const long long savedTop = levels.top;
    const int maxNodeWeight = static_cast<int>(1.5 * static_cast<double>(totalWeight) / kCoarsestNodes) + 1;
    NdGraph graphs[kMaxLevels + 1];
    int* cmaps[kMaxLevels];
    graphs[0] = g;
    int depth = 0;
    while (depth < kMaxLevels && graphs[depth].n > kCoarsestNodes) {
        int* cmap = levels.Take(graphs[depth].n);
        if (cmap == nullptr) break;
        if (!NdCoarsen(graphs[depth], maxNodeWeight, seed, levels, s, cmap, graphs[depth + 1])) {
            levels.top -= graphs[depth].n;
            break;
        }
        cmaps[depth] = cmap;
        ++depth;
    }
    auto whereOf = [&](int level) { return level % 2 == 0 ? where : s.whereCoarse; };
    int separatorLevel = 0;
    while (separatorLevel < depth &&
           static_cast<double>(totalWeight) <= kSeparatorNodeWeight * graphs[separatorLevel + 1].n) {
        ++separatorLevel;
    }
    NdInitialCut(graphs[depth], maxPartWeight, seed, s, whereOf(depth));
    for (int level = depth; level >= 0; --level) {
        int* fineWhere = whereOf(level);
        if (level < depth) {
            const int* coarseWhere = whereOf(level + 1);
            for (int v = 0; v < graphs[level].n; ++v) fineWhere[v] = coarseWhere[cmaps[level][v]];
            if (level >= separatorLevel) NdRefineCut(graphs[level], maxPartWeight, kRefinePasses, s, fineWhere);
        }
        if (level == separatorLevel) CutToSeparator(graphs[level], fineWhere, s.bestWhere);
        if (level <= separatorLevel) NdRefineSeparator(graphs[level], maxPartWeight, kRefinePasses, s, fineWhere);
    }
    levels.top = savedTop;
}

}  // namespace

void NdBisect(const NdGraph& g, NdArena& levels, const NdScratch& s, int* where)
{
    long long totalWeight = 0;
    for (int v = 0; v < g.n; ++v) totalWeight += g.nodeWeight[v];
    const int maxPartWeight = static_cast<int>(kPartFraction * static_cast<double>(totalWeight));
    BisectOnce(g, totalWeight, maxPartWeight, 0, levels, s, where);
}
