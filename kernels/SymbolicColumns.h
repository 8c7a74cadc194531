#pragma once

#include "FactorStorage.h"
#include "OneBased.h"
#include "ZevraAssert.h"

#include <climits>

// The column-by-column steps that SymbolicFactorize and
// SymbolicFactorizeByMerging share (Sherman's compressed subscripts): each
// column k gathers its rows in a sorted reach list, reach(k) the first and
// reach(r) the row after r, ending past n; the two kernels differ only in
// how the matrix rows come into the list. Then the column shares a stored
// stretch or writes a new run, and joins the merge list of its first row,
// from which the columns after it learn whose rows they inherit. marker(r)
// names the column whose run last wrote row r; a column inherits the marker
// of its first feeding column. All arrays are 1-based views of the kernels'
// arguments.
struct SymbolicColumns {
    int order;
    int capacity;  // of subscripts
    OneBased<const int> adj;
    OneBased<const int> newToOld;
    OneBased<int> colStart;
    OneBased<int> subStart;
    OneBased<int> sub;
    OneBased<int> reach;
    OneBased<int> merge;
    OneBased<int> mark;
    int runStart = 1;  // the last run written: positions runStart .. runEnd
    int runEnd = 0;
    int largestRun = 0;

    int EndOfList() const { return order + 1; }

    // The positions first .. end - 1 in the adjacency list of the neighbours
    // of column k's node (none when first >= end); false for a node number
    // or a range that cannot be read.
    bool Neighbours(int k, int& first, int& end) const
    {
        const int node = newToOld[k];
        if (node < 1 || node > order) {
            return false;
        }
        first = adj[node];
        end = adj[node + 1];
        return first >= end || (first >= 1 && end <= adj[order + 1]);
    }

    // Empty merge lists and markers; column 1 starts at position 1.
    void Start()
    {
        for (int v = 1; v <= order; ++v) {
            reach[v] = 0;
            merge[v] = 0;
            mark[v] = 0;
        }
        colStart[1] = 1;
    }

    // Begins column k: its marker comes from the first column of its merge
    // list, which is returned (0 when there is none), and its subscripts are
    // taken to start after the last run until they are found elsewhere.
    int BeginColumn(int k)
    {
        const int firstMerged = merge[k];
        mark[k] = firstMerged != 0 ? mark[firstMerged] : k;
        subStart[k] = runEnd;
        return firstMerged;
    }

    // Whether the merge list that starts at firstMerged holds one column.
    bool SingleFeeder(int firstMerged) const { return firstMerged != 0 && merge[firstMerged] == 0; }

    // Column k takes the stretch of its only feeding column without that
    // column's first row (k); returns its number of rows.
    int ShareFeeder(int k, int feeder)
    {
        subStart[k] = subStart[feeder] + 1;
        return colStart[feeder + 1] - colStart[feeder] - 1;
    }

    // Merges the feeding columns of k into its reach list, each without its
    // first row (k), in one pass along the list per column; count grows by
    // the rows added, and listed(r) is called for each. Returns the length
    // of the longest feeding column, whose stretch subStart(k) then names.
    template <class Listed>
    int MergeFeeders(int k, int firstMerged, int& count, Listed listed)
    {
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
                    listed(r);
                    ++count;
                }
                m = r;
            }
        }
        return best;
    }

    // Stores the count rows of k's reach list, best being the length of its
    // longest feeding column: that column's stretch when it holds them all,
    // else the last run or a stretch that its tail begins, else a new run.
    // Returns false when a new run would pass the capacity.
    bool StoreRows(int k, int count, int best)
    {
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
        if (stored) {
            return true;
        }

        // Copy the reach list into a new run.
        if (count > capacity - runEnd) {
            return false;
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
        return true;
    }

    // A column with two or more rows joins the merge list of its first row.
    void JoinMergeList(int k, int count)
    {
        if (count > 1) {
            const int firstRow = sub[subStart[k]];
            merge[k] = merge[firstRow];
            merge[firstRow] = k;
        }
    }

    // Ends column k with count rows; false when columnStart(n + 1) - 1 would
    // no longer be a 32-bit count.
    bool EndColumn(int k, int count)
    {
        if (count > INT_MAX - colStart[k]) {
            return false;
        }
        colStart[k + 1] = colStart[k] + count;
        return true;
    }

    // After the last column: the counts, and subscriptStart(n + 1).
    void Finish(int& factorNonzeros, int& subscriptCount)
    {
        subscriptCount = largestRun;
        factorNonzeros = colStart[order] - 1;
        subStart[order + 1] = subStart[order];
        ZEVRA_ASSERT(FollowsAddressingRule(Structure(factorNonzeros, subscriptCount)));
    }

    // The structure written, as the kernels read it (no ordering).
    FactorStructure Structure(int factorNonzeros, int subscriptCount) const
    {
        return FactorStructure::Of(order, factorNonzeros, subscriptCount, nullptr, nullptr, colStart.Data(),
                                   subStart.Data(), sub.Data());
    }
};
