#include "MinimumDegree.h"

#include "MmdState.h"

#include <climits>

// Multiple minimum degree (Liu): repeatedly eliminates an independent set of
// supernodes of least external degree (up to that degree plus delta; a
// negative delta eliminates one supernode per step), then updates the degrees
// that became out of date (MmdUpdateDegrees). A variable filed with a stale
// lower bound gets its exact degree when it reaches the front, so every pivot
// has the least exact external degree. Ties go to the variable filed last in
// its bucket: within one update that is the one met last on the new element's
// boundary, and at the start the lowest-numbered node. This keeps the
// elimination moving along a front on grids and meshes, which gives less fill
// there than taking the oldest variable first.
//
// The subscript bound. The ordering numbers each eliminated block (a
// supernode, followed by the variables mass-eliminated with it) consecutively;
// the columns of a block have nested structures: the first has the other
// block columns and the element's boundary as rows, each later one the rows
// of the one before minus itself. The symbolic factorization writes at most
// one run per column, of that column's length, and never one for a later
// block column: the column before it feeds it alone of its length, so its
// rows are found in place. Nor for the first column when an element absorbed
// by the block had exactly this block and its boundary as boundary: no node
// of that element's boundary was numbered since, so the element's last column
// has the block's first column as first row and feeds it with all its rows.
// Runs only grow the used length by their own length, so the sum of the
// first-column lengths of the other blocks bounds the subscripts used.
// (Absorbing elements early or merging supernodes changes no block structure;
// it only leaves some reuse uncounted.)
void mmd(int n, int* adjStart, int* adjList, int* invPerm, int* perm, int delta, int* work1, int* work2,
         int* work3, int* work4, int maxint, int* subscriptEstimate)
{
    if (n < 1) {
        *subscriptEstimate = 0;
        return;
    }
    MmdState s;
    s.n = n;
    s.regionStart = OneBased<int>(adjStart);
    s.regionEnd = OneBased<int>(adjStart + 1);
    s.list = OneBased<int>(adjList);
    s.degreeHead = work1;
    s.forward = OneBased<int>(work2);
    s.backward = OneBased<int>(work3);
    s.marker = OneBased<int>(work4);
    s.weight = OneBased<int>(perm);
    s.memberNext = OneBased<int>(invPerm);
    s.tagLimit = maxint;

    // Each degree update needs up to n + 3 tags below maxint; node numbers must
    // stay below the stale flag of the bucket links.
    bool ordered = maxint > n + 4 && n < (1 << 29) && MmdInitialize(s);
    int minimumDegree = 0;
    while (ordered && s.eliminatedWeight < n) {
        while (minimumDegree < n && s.degreeHead[minimumDegree] == 0) ++minimumDegree;
        if (minimumDegree == n) {
            ordered = false;
            break;
        }
        const int stepBoundary = s.lastEliminated;
        const int largestDegree = delta > 0 ? minimumDegree + delta : minimumDegree;
        for (int degree = minimumDegree; degree <= largestDegree && degree < n;) {
            int pivot = s.degreeHead[degree];
            if (pivot == 0) {
                ++degree;
                continue;
            }
            const bool stale = MmdIsStale(s, pivot);
            MmdRemoveFromBucket(s, pivot);
            if (stale) {
                // Its lower bound reached the front: file it with its exact
                // degree, which may be this one.
                int exactDegree = MmdExactDegree(s, pivot);
                MmdInsertInBucket(s, pivot, exactDegree > degree ? exactDegree : degree, false);
                continue;
            }
            MmdEliminate(s, pivot);
            if (delta < 0) break;
        }
        int updatedDegree = MmdUpdateDegrees(s, stepBoundary);
        if (updatedDegree < minimumDegree) minimumDegree = updatedDegree;
    }
    if (ordered) ordered = MmdNumber(s, invPerm, perm);

    if (!ordered) {
        // Only for input that is not a graph (or a maxint too small to tag it):
        // the identity, with the bound of a full factor.
        for (int k = 0; k < n; ++k) {
            perm[k] = k + 1;
            invPerm[k] = k + 1;
        }
        s.subscriptBound = static_cast<long long>(n) * (n - 1) / 2;
    }
    *subscriptEstimate = s.subscriptBound < INT_MAX ? static_cast<int>(s.subscriptBound) : INT_MAX - 1;
}
