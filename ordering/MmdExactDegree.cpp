#include "MmdState.h"

// External degree of variable v: the weight of the variables it reaches
// through its elements and its own variable neighbours, v's supernode aside.
// Used when a stale lower bound reaches the front of the buckets.
int MmdExactDegree(MmdState& s, int v)
{
    const int seenTag = MmdFreshTag(s, 1);
    s.marker[v] = seenTag;
    int degree = 0;
    const int end = MmdRegionEnd(s, v);
    for (int position = s.regionStart[v]; position < end && s.list[position] != 0; ++position) {
        int u = s.list[position];
        if (MmdIsVariable(s, u)) {
            if (s.marker[u] != seenTag) {
                s.marker[u] = seenTag;
                degree += s.weight[u];
            }
            continue;
        }
        if (!MmdIsLiveElement(s, u)) continue;
        int read = s.regionStart[u];
        int readEnd = MmdRegionEnd(s, u);
        while (MmdChainNext(s, read, readEnd)) {
            const int w = s.list[read++];
            const int wWeight = s.weight[w];
            if (wWeight > 0 && s.marker[w] != seenTag) {
                s.marker[w] = seenTag;
                degree += wWeight;
            }
        }
    }
    return degree < s.n ? degree : s.n - 1;
}
