#include "MmdState.h"

// Scans the list of variable v for elements other than `element` and for
// variables. Returns the one other element when that is all v has (v is then
// reached through two elements alone), else 0.
static int OnlyOtherElement(const MmdState& s, int v, int element)
{
    const int end = MmdRegionEnd(s, v);
    int other = 0;
    for (int position = s.regionStart[v]; position < end && s.list[position] != 0; ++position) {
        int u = s.list[position];
        if (u == element) continue;
        if (MmdIsVariable(s, u)) return 0;
        if (MmdIsLiveElement(s, u)) {
            if (other != 0) return 0;
            other = u;
        }
    }
    return other;
}

// Adds to degree the weights of the variables of v's lists and boundaries not
// yet tagged boundaryTag (the element's boundary) or nodeTag (seen for v).
static int AddOutsideWeight(MmdState& s, int v, int element, int boundaryTag, int nodeTag, int degree)
{
    const int end = MmdRegionEnd(s, v);
    for (int position = s.regionStart[v]; position < end && s.list[position] != 0; ++position) {
        int u = s.list[position];
        if (MmdIsVariable(s, u)) {
            if (s.marker[u] != boundaryTag && s.marker[u] != nodeTag) {
                s.marker[u] = nodeTag;
                degree += s.weight[u];
            }
            continue;
        }
        if (u == element || !MmdIsLiveElement(s, u)) continue;
        int read = s.regionStart[u];
        int readEnd = MmdRegionEnd(s, u);
        while (MmdChainNext(s, read, readEnd)) {
            int w = s.list[read++];
            if (MmdIsVariable(s, w) && s.marker[w] != boundaryTag && s.marker[w] != nodeTag) {
                s.marker[w] = nodeTag;
                degree += s.weight[w];
            }
        }
    }
    return degree;
}

// Recomputes the external degrees out of date after one multiple elimination
// step, element by element, for the elements eliminated after stepBoundary.
// The element's boundary weight is counted once for all its variables; those
// reached through the element and one same other element alone are
// indistinguishable and merged first. Returns the smallest degree filed.
int MmdUpdateDegrees(MmdState& s, int stepBoundary)
{
    const int n = s.n;
    int smallestDegree = n;
    for (int element = s.lastEliminated; element != stepBoundary; element = s.forward[element]) {
        if (!MmdIsLiveElement(s, element)) continue;  // a node of a mass elimination
        const int boundaryTag = MmdFreshTag(s, n + 2);
        int boundaryWeight = 0;
        int read = s.regionStart[element];
        int readEnd = MmdRegionEnd(s, element);
        while (MmdChainNext(s, read, readEnd)) {
            int v = s.list[read++];
            if (!MmdIsVariable(s, v)) continue;
            s.marker[v] = boundaryTag;
            boundaryWeight += s.weight[v];
        }

        const int pairTag = ++s.tag;
        read = s.regionStart[element];
        readEnd = MmdRegionEnd(s, element);
        while (MmdChainNext(s, read, readEnd)) {
            int v = s.list[read++];
            if (!MmdIsVariable(s, v) || s.backward[v] != 0) continue;
            int other = OnlyOtherElement(s, v, element);
            if (other == 0) continue;
            if (s.marker[other] == pairTag) {
                int rep = s.backward[other];
                s.weight[rep] += s.weight[v];
                s.weight[v] = 0;
                MmdJoinMembers(s, rep, v);
            } else {
                s.marker[other] = pairTag;
                s.backward[other] = v;
            }
        }

        read = s.regionStart[element];
        readEnd = MmdRegionEnd(s, element);
        while (MmdChainNext(s, read, readEnd)) {
            int v = s.list[read++];
            if (!MmdIsVariable(s, v) || s.backward[v] != 0) continue;
            const int nodeTag = ++s.tag;
            int degree = AddOutsideWeight(s, v, element, boundaryTag, nodeTag, boundaryWeight - s.weight[v]);
            if (degree > n - 1) degree = n - 1;
            if (degree < 0) degree = 0;
            MmdInsertInBucket(s, v, degree);
            if (degree < smallestDegree) smallestDegree = degree;
        }
    }
    return smallestDegree;
}
