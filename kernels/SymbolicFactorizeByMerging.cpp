#include "CholeskyKernels.h"

#include "SymbolicColumns.h"

// Structure of L for P A P^T in compressed subscripts (Sherman): column k's rows
// are its matrix rows below k merged, in a sorted reach list, with those of the
// columns whose first row is k; a new run is written only if no stored stretch
// holds them. The feeding columns are merged first, each in one pass along the
// list; then only the matrix rows they did not bring, which listedIn (the
// column whose list holds a row) tells apart at once, are walked to their
// place from the head of the list. Repeated or unknown neighbours are ignored;
// a bad perm value or adjacency range, a run past the capacity or a count past
// INT_MAX gives status 1. The structure, counts and status are those of
// SymbolicFactorize, which walks every matrix row in from the head.
int SymbolicFactorizeByMerging(const OrderedGraph& graph, const StructureArrays& structure, const SymbolicWork& work,
                               int& factorNonzeros, int& subscriptCount)
{
    const int order = graph.order;
    if (order < 1) {
        return 1;
    }
    SymbolicColumns columns{order,
                            structure.subscriptCapacity,
                            graph.adjStart,
                            graph.perm,
                            OneBased<int>(structure.columnStart),
                            OneBased<int>(structure.subscriptStart),
                            OneBased<int>(structure.subscripts),
                            OneBased<int>(work.reachLink),
                            OneBased<int>(work.mergeLink),
                            OneBased<int>(work.marker)};
    const OneBased<const int> neighbour = graph.adjList;
    const OneBased<const int> oldToNew = graph.invPerm;
    const OneBased<int> reach = columns.reach;
    const OneBased<int> mark = columns.mark;
    const OneBased<int> listed(work.listedIn);

    // The new number of a neighbour when it lies below column k, else 0.
    auto rowBelow = [&](int old, int k) {
        if (old < 1 || old > order) {
            return 0;
        }
        const int r = oldToNew[old];
        return r > k && r <= order ? r : 0;
    };

    columns.Start();
    for (int v = 1; v <= order; ++v) {
        listed[v] = 0;
    }
    for (int k = 1; k <= order; ++k) {
        int count = 0;
        const int firstMerged = columns.BeginColumn(k);
        int firstNeighbour = 0;
        int endNeighbour = 0;
        if (!columns.Neighbours(k, firstNeighbour, endNeighbour)) {
            return 1;
        }
        if (firstNeighbour < endNeighbour) {
            // With a single feeding column: whether every matrix row below k
            // stands in the run that column k's marker names.
            bool sharesFeeder = columns.SingleFeeder(firstMerged);
            for (int p = firstNeighbour; sharesFeeder && p < endNeighbour; ++p) {
                const int r = rowBelow(neighbour[p], k);
                sharesFeeder = r == 0 || mark[r] == mark[k];
            }

            if (sharesFeeder) {
                // The only feeding column holds every row: share its stretch.
                count = columns.ShareFeeder(k, firstMerged);
            } else {
                reach[k] = columns.EndOfList();
                const int best = columns.MergeFeeders(k, firstMerged, count, [&](int r) { listed[r] = k; });

                // The matrix rows below k that no feeding column brought.
                for (int p = firstNeighbour; p < endNeighbour; ++p) {
                    const int r = rowBelow(neighbour[p], k);
                    if (r == 0 || listed[r] == k) {
                        continue;
                    }
                    int m = k;
                    while (reach[m] < r) {
                        m = reach[m];
                    }
                    reach[r] = reach[m];
                    reach[m] = r;
                    listed[r] = k;
                    ++count;
                }
                if (!columns.StoreRows(k, count, best)) {
                    return 1;
                }
            }
            columns.JoinMergeList(k, count);
        }
        if (!columns.EndColumn(k, count)) {
            return 1;
        }
    }
    columns.Finish(factorNonzeros, subscriptCount);
    return 0;
}
