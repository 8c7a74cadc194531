#include "MmdState.h"

// Sets up the quotient graph of the ordering: every node a variable of weight
// 1, alone in its supernode, in the bucket of its degree. Each list is cleaned
// in place first: self-loops, repeated neighbours and numbers outside 1..n are
// dropped, and a shorter list ends with a 0. Buckets are filled from node n
// down, so that node 1 heads its bucket and ties go to the lower number.
// Returns false when the region boundaries do not describe an array.
bool MmdInitialize(MmdState& s)
{
    const int n = s.n;
    if (s.regionStart[1] != 1) return false;
    for (int v = 1; v <= n; ++v) {
        if (s.regionEnd[v] < s.regionStart[v]) return false;
    }
    for (int v = 1; v <= n; ++v) s.marker[v] = 0;
    for (int d = 0; d < n; ++d) s.degreeHead[d] = 0;

    for (int v = n; v >= 1; --v) {
        int end = MmdRegionEnd(s, v);
        int kept = s.regionStart[v];
        for (int position = s.regionStart[v]; position < end; ++position) {
            int u = s.list[position];
            if (u < 1 || u > n || u == v || s.marker[u] == v) continue;
            s.marker[u] = v;  // v's own number stamps its neighbours: no tag is in use yet
            s.list[kept++] = u;
        }
        if (kept < end) s.list[kept] = 0;
        int degree = kept - s.regionStart[v];
        s.weight[v] = 1;
        s.memberNext[v] = v;
        MmdInsertInBucket(s, v, degree < n ? degree : n - 1, false);
    }
    for (int v = 1; v <= n; ++v) s.marker[v] = 0;
    s.tag = 0;
    s.lastEliminated = 0;
    s.eliminatedWeight = 0;
    s.subscriptBound = 0;
    return true;
}
