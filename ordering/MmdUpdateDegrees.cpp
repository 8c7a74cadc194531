#include "MmdState.h"

// During the update for one element, backward(e) of another element e holds
// the weight of e's boundary outside the element's boundary, or, once e has a
// representative of the variables reached through the element and e alone,
// minus that representative, whose forward link then holds the weight.
static int OutsideWeight(const MmdState& s, int e)
{
    int value = s.backward[e];
    return value >= 0 ? value : s.forward[-value];
}

// Tags the live variables of the element's boundary and returns their
// weight, dropping the stale entries from the boundary on the way. For every
// other element met in their lists it counts the weight of that element's
// boundary outside this one: its whole boundary weight less that of the
// boundary variables that list it. elementTag marks the counts started.
// A list is read only up to the element: the elements before it are older,
// and those after it, formed later in the same step, filed their shared
// variables already, so no count for them is ever read.
static int TagAndCount(MmdState& s, int element, int boundaryTag, int elementTag)
{
    const OneBased<int> list = s.list;
    const OneBased<int> weight = s.weight;
    const OneBased<int> marker = s.marker;
    const OneBased<int> backward = s.backward;
    const OneBased<const int> regionStart = s.regionStart;
    const OneBased<const int> regionEnd = s.regionEnd;
    int boundaryWeight = 0;
    int read = regionStart[element];
    int readEnd = regionEnd[element];
    MmdChainWriter writer = MmdStartWriter(s, element);
    while (MmdChainNext(s, read, readEnd)) {
        const int v = list[read++];
        const int vWeight = weight[v];
        if (vWeight <= 0 || !MmdWriteToChain(s, writer, v)) continue;
        marker[v] = boundaryTag;
        boundaryWeight += vWeight;
        const int end = regionEnd[v];
        for (int position = regionStart[v]; position < end; ++position) {
            const int e = list[position];
            if (e == 0 || e == element) break;
            const int eWeight = weight[e];
            if (eWeight > 0) break;
            if (eWeight == 0 || eWeight == kMmdAbsorbed) continue;
            const int outside = marker[e] == elementTag ? backward[e] : -eWeight - 1;
            marker[e] = elementTag;
            // (Never below 0 but for lists that are not symmetric.)
            backward[e] = outside > vWeight ? outside - vWeight : 0;
        }
    }
    if (writer.position < writer.end) list[writer.position] = 0;
    return boundaryWeight;
}

// What a boundary variable v is reached through besides the element.
struct Reach {
    int elements = 0;        // other elements with variables outside the boundary
    int lastElement = 0;     // one of them
    int largestOutside = 0;  // the largest weight outside the boundary among them
    long long readCost = 0;  // the weight of their boundaries
    int variableWeight = 0;  // v's own variables, all outside the boundary
};

// Drops from v's list the elements whose boundary lies inside the element's
// boundary (they are absorbed into the element) and sums up what is left.
static Reach PruneAndSummarize(MmdState& s, int v, int element)
{
    const OneBased<int> list = s.list;
    const OneBased<int> weight = s.weight;
    Reach reach;
    const int start = s.regionStart[v];
    const int end = s.regionEnd[v];
    int kept = start;
    for (int position = start; position < end; ++position) {
        const int u = list[position];
        if (u == 0) break;
        const int uWeight = weight[u];
        if (uWeight > 0) {
            reach.variableWeight += uWeight;
        } else if (u == element) {
        } else if (uWeight == 0 || uWeight == kMmdAbsorbed) {
            continue;
        } else {
            const int outside = OutsideWeight(s, u);
            if (outside <= 0) {
                weight[u] = kMmdAbsorbed;
                continue;
            }
            ++reach.elements;
            reach.lastElement = u;
            if (outside > reach.largestOutside) reach.largestOutside = outside;
            reach.readCost += -uWeight - 1;
        }
        list[kept++] = u;
    }
    if (kept < end) list[kept] = 0;
    return reach;
}

// Weight of the union of the outside parts of v's other elements, each
// boundary read only until its outside weight is all seen.
static int UnionOfOutsideParts(MmdState& s, int v, int element, int boundaryTag, int nodeTag)
{
    const OneBased<const int> list = s.list;
    const OneBased<const int> weight = s.weight;
    const OneBased<int> marker = s.marker;
    int total = 0;
    const int end = s.regionEnd[v];
    for (int position = s.regionStart[v]; position < end && list[position] != 0; ++position) {
        const int e = list[position];
        if (e == element || !MmdIsLiveElement(s, e)) continue;
        int unseen = OutsideWeight(s, e);
        int read = s.regionStart[e];
        int readEnd = s.regionEnd[e];
        while (unseen > 0 && MmdChainNext(s, read, readEnd)) {
            const int w = list[read++];
            const int wWeight = weight[w];
            // Written without branches: whether w lies outside, and whether
            // it is met for the first time, follow no pattern.
            const int tag = marker[w];
            const int outsideWeight = wWeight > 0 && tag != boundaryTag ? wWeight : 0;
            const bool firstMet = outsideWeight > 0 && tag != nodeTag;
            unseen -= outsideWeight;
            total += firstMet ? outsideWeight : 0;
            marker[w] = firstMet ? nodeTag : tag;
        }
    }
    return total;
}

// Variables whose other elements hold at most this much weight get their exact
// degree at once, the others a lower bound (the same tie order on meshes, far
// less reading on 3D problems).
static const long long kEagerReadCost = 32;

static int Clamp(const MmdState& s, int degree) { return degree < 0 ? 0 : degree < s.n ? degree : s.n - 1; }

// Files again the variables whose degrees one multiple elimination step made
// out of date, element by element for the elements eliminated after
// stepBoundary. The element's boundary weight and every other element's
// weight outside it are counted once for all its variables; an element with
// none outside is absorbed. Variables reached through the element and at most
// one same other element alone are indistinguishable and merged; one with a
// single other element gets its exact degree from the counts, one whose
// other elements are small reads them; the rest are filed with a lower bound
// (the largest outside weight) marked stale, made exact only if it reaches the
// front of the buckets (MinimumDegree.cpp). (A variable's own variables lie outside all
// its elements' boundaries: the edges inside a boundary went when its element
// was formed.) Returns the smallest degree filed.
int MmdUpdateDegrees(MmdState& s, int stepBoundary)
{
    const int n = s.n;
    int smallestDegree = n;
    for (int element = s.lastEliminated; element != stepBoundary; element = s.forward[element]) {
        if (!MmdIsLiveElement(s, element)) continue;  // a node of a mass elimination
        const int boundaryTag = MmdFreshTag(s, n + 3);
        const int elementTag = ++s.tag;
        const int boundaryWeight = TagAndCount(s, element, boundaryTag, elementTag);
        const int pairTag = ++s.tag;
        // Group representatives wait, in the order met, for their supernodes
        // to be complete; until filed, backward links each to the next one.
        int firstRep = 0;
        int lastRep = 0;

        int read = s.regionStart[element];
        int readEnd = MmdRegionEnd(s, element);
        while (MmdChainNext(s, read, readEnd)) {
            const int v = s.list[read++];
            if (s.backward[v] != 0 || s.weight[v] <= 0) continue;
            Reach reach = PruneAndSummarize(s, v, element);
            const int inside = boundaryWeight - s.weight[v];
            if (reach.elements <= 1 && reach.variableWeight == 0) {
                // Reached through the element and at most one other: grouped
                // by that other element (or the element itself).
                int other = reach.elements == 1 ? reach.lastElement : element;
                if (s.marker[other] == pairTag) {
                    int rep = -s.backward[other];
                    s.weight[rep] += s.weight[v];
                    s.weight[v] = 0;
                    MmdJoinMembers(s, rep, v);
                } else {
                    s.marker[other] = pairTag;
                    s.forward[v] = other == element ? 0 : s.backward[other];
                    s.backward[other] = -v;
                    if (lastRep != 0) {
                        s.backward[lastRep] = v;
                    } else {
                        firstRep = v;
                    }
                    lastRep = v;
                }
                continue;  // filed below, once its supernode is complete
            }
            int outside = reach.variableWeight;
            bool stale = false;
            if (reach.elements == 1) {
                outside += reach.largestOutside;
            } else if (reach.elements > 1 && reach.readCost <= kEagerReadCost) {
                outside += UnionOfOutsideParts(s, v, element, boundaryTag, ++s.tag);
            } else if (reach.elements > 1) {
                outside += reach.largestOutside;
                stale = true;
            }
            int degree = Clamp(s, inside + outside);
            MmdInsertInBucket(s, v, degree, stale);
            if (degree < smallestDegree) smallestDegree = degree;
        }

        // The representatives of the merged groups.
        for (int rep = firstRep; rep != 0;) {
            const int next = s.backward[rep];
            int degree = Clamp(s, boundaryWeight - s.weight[rep] + s.forward[rep]);
            MmdInsertInBucket(s, rep, degree, false);
            if (degree < smallestDegree) smallestDegree = degree;
            rep = next;
        }
    }
    return smallestDegree;
}
