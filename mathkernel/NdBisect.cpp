#include "NdState.h"

namespace {

// Coarsening stops at this many nodes; the initial separator is found there.
const int kCoarsestNodes = 100;
// Most levels kept; each one shrinks the graph by at least a twentieth.
const int kMaxLevels = 64;
// Refinement passes per level on the way back up.
const int kRefinePasses = 6;
// Each part may hold up to this fraction of the graph's weight.
const double kPartFraction = 0.6;

}  // namespace

// Multilevel bisection: coarsens g level by level, finds a separator on the
// coarsest graph, then carries it back up, refining it at every level. The
// levels alternate between where and s.whereCoarse so that level 0 ends in
// where.
void NdBisect(const NdGraph& g, NdArena& levels, const NdScratch& s, int* where)
{
    const long long savedTop = levels.top;
    long long totalWeight = 0;
    for (int v = 0; v < g.n; ++v) totalWeight += g.nodeWeight[v];
    const int maxNodeWeight = static_cast<int>(1.5 * static_cast<double>(totalWeight) / kCoarsestNodes) + 1;
    const int maxPartWeight = static_cast<int>(kPartFraction * static_cast<double>(totalWeight));

    NdGraph graphs[kMaxLevels + 1];
    int* cmaps[kMaxLevels];
    graphs[0] = g;
    int depth = 0;
    while (depth < kMaxLevels && graphs[depth].n > kCoarsestNodes) {
        int* cmap = levels.Take(graphs[depth].n);
        if (cmap == nullptr) break;
        if (!NdCoarsen(graphs[depth], maxNodeWeight, levels, s, cmap, graphs[depth + 1])) {
            levels.top -= graphs[depth].n;
            break;
        }
        cmaps[depth] = cmap;
        ++depth;
    }
    auto whereOf = [&](int level) { return level % 2 == 0 ? where : s.whereCoarse; };
    NdInitialSeparator(graphs[depth], maxPartWeight, s, whereOf(depth));
    for (int level = depth - 1; level >= 0; --level) {
        int* fineWhere = whereOf(level);
        const int* coarseWhere = whereOf(level + 1);
        for (int v = 0; v < graphs[level].n; ++v) fineWhere[v] = coarseWhere[cmaps[level][v]];
        NdRefineSeparator(graphs[level], maxPartWeight, kRefinePasses, s, fineWhere);
    }
    levels.top = savedTop;
}
