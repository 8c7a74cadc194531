#include "CholeskyKernels.h"

#include <climits>

// Structure of L for P A P^T in compressed subscripts (Sherman): column k's rows
// are its matrix rows below k merged, in a sorted reach list, with those of the
// columns whose first row is k; a new run is written only if no stored stretch
// holds them. The feeding columns are merged first, each in one pass along the
// list; then only the matrix rows they did not bring, which listedIn (the
// column whose list holds a row) tells apart at once, are walked to their
// place from the head of the list. Repeated or unknown neighbours are ignored;
// a bad perm value or adjacency range, a run past the capacity or a count past
// INT_MAX sets status 1. The structure, counts and status are those of
// SymbolicFactorize, which walks every matrix row in from the head.
void SymbolicFactorizeByMerging(int* n, int* adjStart, int* adjList, int* perm, int* invPerm, int* columnStart,
                                int* factorNonzeros, int* subscriptStart, int* subscripts, int* subscriptCount,
                                int* reachLink, int* mergeLink, int* marker, int* listedIn, int* status)
{
    const int order = *n;
    if (order < 1) {
        *status = 1;
        return;
    }
    const int capacity = *subscriptCount;
    const int endOfList = order + 1;

    // 1-based views of every array.
    const int* const adj = adjStart - 1;
    const int* const neighbour = adjList - 1;
    const int* const newToOld = perm - 1;
    const int* const oldToNew = invPerm - 1;
    int* const colStart = columnStart - 1;
    int* const subStart = subscriptStart - 1;
    int* const sub = subscripts - 1;
    int* const reach = reachLink - 1;
    int* const merge = mergeLink - 1;
    int* const mark = marker - 1;
    int* const listed = listedIn - 1;

    // The new number of a neighbour when it lies below column k, else 0.
    auto rowBelow = [&](int old, int k) {
        if (old < 1 || old > order) {
            return 0;
        }
        const int r = oldToNew[old];
        return r > k && r <= order ? r : 0;
    };

    const int adjEnd = adj[order + 1];  // one past the last neighbour position
    for (int v = 1; v <= order; ++v) {
        reach[v] = 0;
        merge[v] = 0;
        mark[v] = 0;
        listed[v] = 0;
    }
    colStart[1] = 1;
    int runStart = 1;
    int runEnd = 0;
    int largestRun = 0;

    for (int k = 1; k <= order; ++k) {
        // The marker column k inherits from the first column of its merge list.
        int count = 0;
        const int firstMerged = merge[k];
        mark[k] = firstMerged != 0 ? mark[firstMerged] : k;
        subStart[k] = runEnd;

        const int node = newToOld[k];
        if (node < 1 || node > order) {
            *status = 1;
            return;
        }
        const int firstNeighbour = adj[node];
        const int endNeighbour = adj[node + 1];
        if (firstNeighbour < endNeighbour) {
            if (firstNeighbour < 1 || endNeighbour > adjEnd) {
                *status = 1;
                return;
            }

            // With a single feeding column: whether every matrix row below k
            // stands in the run that column k's marker names.
            bool sharesFeeder = firstMerged != 0 && merge[firstMerged] == 0;
            for (int p = firstNeighbour; sharesFeeder && p < endNeighbour; ++p) {
                const int r = rowBelow(neighbour[p], k);
                sharesFeeder = r == 0 || mark[r] == mark[k];
            }

            if (sharesFeeder) {
                // The only feeding column holds every row: share its stretch.
                subStart[k] = subStart[firstMerged] + 1;
                count = colStart[firstMerged + 1] - colStart[firstMerged] - 1;
            } else {
                // Merge the feeding columns, each without its first row (k).
                reach[k] = endOfList;
                int best = 0;
                for (int i = firstMerged; i != 0; i = merge[i]) {
                    const int length = colStart[i + 1] - colStart[i] - 1;
                    const int first = subStart[i] + 1;
                    if (length > best) {
                        best = length;
                        subStart[k] = first;
                    }
                    int m = k;
                    for (int q = first; q < first + length; ++q) {
                        const int r = sub[q];
                        while (reach[m] < r) {
                            m = reach[m];
                        }
                        if (reach[m] != r) {
                            reach[r] = reach[m];
                            reach[m] = r;
                            listed[r] = k;
                            ++count;
                        }
                        m = r;
                    }
                }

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

                // count == best means the longest merged column holds every row.
                bool stored = count == best;

                // The rows may stand in the last run, or its tail may begin them.
                if (!stored && runStart <= runEnd) {
                    const int firstRow = reach[k];
                    int q = runStart;
                    while (q <= runEnd && sub[q] < firstRow) {
                        ++q;
                    }
                    if (q <= runEnd && sub[q] == firstRow) {
                        int x = firstRow;
                        int matched = q;
                        while (matched <= runEnd && sub[matched] == x) {
                            x = reach[x];
                            if (x > order) {
                                break;
                            }
                            ++matched;
                        }
                        if (x > order) {
                            subStart[k] = q;
                            stored = true;
                        } else if (matched > runEnd) {
                            runEnd = q - 1;
                        }
                    }
                }

                // Copy the reach list into a new run.
                if (!stored) {
                    if (count > capacity - runEnd) {
                        *status = 1;
                        return;
                    }
                    runStart = runEnd + 1;
                    runEnd += count;
                    if (runEnd > largestRun) {
                        largestRun = runEnd;
                    }
                    int x = k;
                    for (int q = runStart; q <= runEnd; ++q) {
                        x = reach[x];
                        sub[q] = x;
                        mark[x] = k;
                    }
                    subStart[k] = runStart;
                    mark[k] = k;
                }
            }

            // A column with two or more rows joins the merge list of its first row.
            if (count > 1) {
                const int firstRow = sub[subStart[k]];
                merge[k] = merge[firstRow];
                merge[firstRow] = k;
            }
        }

        // columnStart(n + 1) - 1 must stay a 32-bit count.
        if (count > INT_MAX - colStart[k]) {
            *status = 1;
            return;
        }
        colStart[k + 1] = colStart[k] + count;
    }

    *subscriptCount = largestRun;
    *factorNonzeros = colStart[order] - 1;
    subStart[order + 1] = subStart[order];
    *status = 0;
}
