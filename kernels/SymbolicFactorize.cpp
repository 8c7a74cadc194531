#include "CholeskyKernels.h"

#include "SymbolicColumns.h"

// Structure of L for P A P^T in compressed subscripts (Sherman): column k's rows
// are its matrix rows below k merged, in a sorted reach list, with those of the
// columns whose first row is k; a new run is written only if no stored stretch
// holds them. Repeated or unknown neighbours are ignored; a bad perm value or
// adjacency range, a run past the capacity or a count past INT_MAX sets status 1.
void SymbolicFactorize(const int* n, const int* adjStart, const int* adjList, const int* perm, const int* invPerm,
                       int* columnStart, int* factorNonzeros, int* subscriptStart, int* subscripts,
                       int* subscriptCount, int* reachLink, int* mergeLink, int* marker, int* status)
{
    const int order = *n;
    if (order < 1) {
        *status = 1;
        return;
    }
    SymbolicColumns columns{order,
                            *subscriptCount,
                            OneBased<const int>(adjStart),
                            OneBased<const int>(perm),
                            OneBased<int>(columnStart),
                            OneBased<int>(subscriptStart),
                            OneBased<int>(subscripts),
                            OneBased<int>(reachLink),
                            OneBased<int>(mergeLink),
                            OneBased<int>(marker)};
    // 1-based views of the arrays read here.
    const OneBased<const int> neighbour(adjList);
    const OneBased<const int> oldToNew(invPerm);
    const OneBased<int> reach = columns.reach;
    const OneBased<int> mark = columns.mark;

    columns.Start();
    for (int k = 1; k <= order; ++k) {
        int count = 0;
        bool mismatch = false;
        const int firstMerged = columns.BeginColumn(k);
        int firstNeighbour = 0;
        int endNeighbour = 0;
        if (!columns.Neighbours(k, firstNeighbour, endNeighbour)) {
            *status = 1;
            return;
        }
        if (firstNeighbour < endNeighbour) {
            // The matrix rows below k, inserted into the sorted reach list.
            reach[k] = columns.EndOfList();
            for (int p = firstNeighbour; p < endNeighbour; ++p) {
                const int old = neighbour[p];
                if (old < 1 || old > order) {
                    continue;
                }
                const int r = oldToNew[old];
                if (r <= k || r > order) {
                    continue;
                }
                int m = k;
                while (reach[m] <= r) {
                    m = reach[m];
                }
                // m == r: a repeated neighbour, already in the list.
                if (m != r) {
                    reach[r] = reach[m];
                    reach[m] = r;
                    ++count;
                }
                if (mark[r] != mark[k]) {
                    mismatch = true;
                }
            }

            if (!mismatch && columns.SingleFeeder(firstMerged)) {
                // The only feeding column holds every row: share its stretch.
                count = columns.ShareFeeder(k, firstMerged);
            } else {
                const int best = columns.MergeFeeders(k, firstMerged, count, [](int) {});
                if (!columns.StoreRows(k, count, best)) {
                    *status = 1;
                    return;
                }
            }
            columns.JoinMergeList(k, count);
        }
        if (!columns.EndColumn(k, count)) {
            *status = 1;
            return;
        }
    }
    columns.Finish(*factorNonzeros, *subscriptCount);
    *status = 0;
}
