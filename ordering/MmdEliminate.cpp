#include "MmdState.h"

// Keeps, in order, the entries of list[start .. end-1] (up to a 0) that are
// live elements or variables not tagged boundaryTag; returns where the kept
// entries end, and in firstVariable the position of the first kept variable
// (0 if none). Regions shorter than this are compacted with branches, which
// the lists of meshes (a few entries in a steady pattern) let the processor
// predict; longer ones, like the lists of bcsstk13 with tens of entries of
// mixed kinds, without them.
constexpr int kBranchFreeListFrom = 12;

static int KeepLiveEntries(MmdState& s, int start, int end, int boundaryTag, int& firstVariable)
{
    const OneBased<int> list = s.list;
    const OneBased<const int> weight = s.weight;
    const OneBased<const int> marker = s.marker;
    auto isOutsideVariable = [&](int u) { return weight[u] > 0 && marker[u] != boundaryTag; };
    int kept = start;
    firstVariable = 0;
    int position = start;
    if (end - start < kBranchFreeListFrom) {
        for (; position < end && list[position] != 0; ++position) {
            const int u = list[position];
            if (MmdIsLiveElement(s, u)) {
                list[kept++] = u;
            } else if (isOutsideVariable(u)) {
                if (firstVariable == 0) firstVariable = kept;
                list[kept++] = u;
            }
        }
        return kept;
    }
    // Every entry is written at `kept`, which moves on only for one that
    // stays. Up to the first variable that stays, whose place is remembered:
    for (; position < end && list[position] != 0; ++position) {
        const int u = list[position];
        list[kept] = u;
        if (isOutsideVariable(u)) {
            firstVariable = kept++;
            ++position;
            break;
        }
        kept += MmdIsLiveElement(s, u) ? 1 : 0;
    }
    // then the rest.
    for (; position < end && list[position] != 0; ++position) {
        const int u = list[position];
        list[kept] = u;
        kept += isOutsideVariable(u) || MmdIsLiveElement(s, u) ? 1 : 0;
    }
    return kept;
}

// Rewrites the list of variable v, a member of the new element's boundary (all
// tagged boundaryTag): absorbed elements, boundary variables and stale entries
// go, the new element joins the elements at the front. Returns true when the
// new element is all that is left, i.e. v is reached through it alone.
static bool ReplaceByElement(MmdState& s, int v, int element, int boundaryTag)
{
    const int start = s.regionStart[v];
    const int end = MmdRegionEnd(s, v);
    int firstVariable = 0;
    int kept = KeepLiveEntries(s, start, end, boundaryTag, firstVariable);
    const bool onlyElement = kept == start;
    // v was reached through the element or one it absorbed, so a slot is free;
    // only a list that breaks symmetry can lack one, and then keeps its entries.
    if (kept < end) {
        if (firstVariable != 0) {
            s.list[kept] = s.list[firstVariable];
            s.list[firstVariable] = element;
        } else {
            s.list[kept] = element;
        }
        if (++kept < end) s.list[kept] = 0;
    }
    return onlyElement;
}

// Copies into the front of the boundary chain of element e, in place, the
// variables of e's boundary not yet tagged boundaryTag, tagging them. Returns
// the number copied; `slot` receives a free position just after them.
static int CompactBoundary(MmdState& s, int e, int boundaryTag, int& boundaryWeight, int& slot)
{
    int read = s.regionStart[e];
    int readEnd = MmdRegionEnd(s, e);
    MmdChainWriter writer = MmdStartWriter(s, e);
    int copied = 0;
    while (MmdChainNext(s, read, readEnd)) {
        const int v = s.list[read++];
        const int vWeight = s.weight[v];
        if (vWeight <= 0 || s.marker[v] == boundaryTag || !MmdWriteToChain(s, writer, v)) continue;
        s.marker[v] = boundaryTag;
        boundaryWeight += vWeight;
        ++copied;
    }
    if (copied == 0) return 0;
    if (writer.position < writer.end) {
        slot = writer.position;
    } else {
        // No entry was dropped, so the pivot was missing from e's boundary (the
        // graph is not symmetric): give up the last variable to make room.
        slot = writer.position - 1;
        int dropped = s.list[slot];
        s.marker[dropped] = 0;
        boundaryWeight -= s.weight[dropped];
    }
    return copied;
}

// Eliminates the supernode `pivot` (taken out of its bucket): it becomes an
// element whose boundary is its variables and the boundaries of the elements
// it absorbs, built in the pivot's region and the absorbed elements' regions,
// which always hold it. Boundary variables get the element in their lists and
// their degrees marked out of date; one reached through the element alone is
// eliminated right after it (mass elimination). Adds the subscripts of the
// block to the bound (see MinimumDegree.cpp).
void MmdEliminate(MmdState& s, int pivot)
{
    const int boundaryTag = MmdFreshTag(s, 1);
    const int pivotWeight = s.weight[pivot];
    const int pivotStart = s.regionStart[pivot];
    const int pivotEnd = MmdRegionEnd(s, pivot);
    s.marker[pivot] = boundaryTag;
    s.forward[pivot] = s.lastEliminated;
    s.lastEliminated = pivot;

    int boundaryWeight = 0;
    for (int position = pivotStart; position < pivotEnd && s.list[position] != 0; ++position) {
        int v = s.list[position];
        if (MmdIsVariable(s, v) && s.marker[v] != boundaryTag) {
            s.marker[v] = boundaryTag;
            boundaryWeight += s.weight[v];
        }
    }

    // Absorb the adjacent elements; their new boundary pieces are chained.
    int largestAbsorbedDegree = -1;
    int firstPiece = 0;
    int openSlot = 0;
    for (int position = pivotStart; position < pivotEnd && s.list[position] != 0; ++position) {
        int e = s.list[position];
        if (!MmdIsLiveElement(s, e)) continue;
        int degree = -s.weight[e] - 1;
        if (degree > largestAbsorbedDegree) largestAbsorbedDegree = degree;
        s.weight[e] = kMmdAbsorbed;
        int slot = 0;
        if (CompactBoundary(s, e, boundaryTag, boundaryWeight, slot) == 0) continue;
        if (firstPiece == 0) {
            firstPiece = e;
        } else {
            s.list[openSlot] = -e;
        }
        openSlot = slot;
    }

    // The pivot's own variables open the chain.
    int write = pivotStart;
    for (int position = pivotStart; position < pivotEnd && s.list[position] != 0; ++position) {
        int v = s.list[position];
        if (v != pivot && MmdIsVariable(s, v) && s.marker[v] == boundaryTag) s.list[write++] = v;
    }
    if (firstPiece != 0 && write == pivotEnd && write > pivotStart) {
        // Only without symmetry: the pivot's list held no element to drop.
        int dropped = s.list[--write];
        s.marker[dropped] = 0;
        boundaryWeight -= s.weight[dropped];
    }
    if (write < pivotEnd) s.list[write] = firstPiece != 0 ? -firstPiece : 0;
    if (firstPiece != 0) s.list[openSlot] = 0;

    // Hand the element to its boundary.
    int massWeight = 0;
    int externalDegree = 0;
    int read = pivotStart;
    int readEnd = pivotEnd;
    while (MmdChainNext(s, read, readEnd)) {
        const int v = s.list[read++];
        // The next boundary variable's list and bucket links lie anywhere in
        // memory: fetch them while this one is handled.
        const int next = read < readEnd ? s.list[read] : 0;
        if (next > 0) {
            __builtin_prefetch(s.list.At(s.regionStart[next]));
            __builtin_prefetch(s.backward.At(next));
            __builtin_prefetch(s.forward.At(next));
        }
        if (s.marker[v] != boundaryTag || s.weight[v] <= 0) continue;
        MmdRemoveFromBucket(s, v);
        if (ReplaceByElement(s, v, pivot, boundaryTag)) {
            massWeight += s.weight[v];
            s.weight[v] = kMmdAbsorbed;
            s.forward[v] = s.lastEliminated;
            s.lastEliminated = v;
        } else {
            externalDegree += s.weight[v];
        }
    }
    s.weight[pivot] = -(externalDegree + 1);
    s.eliminatedWeight += pivotWeight + massWeight;

    // When an absorbed element's boundary was exactly this block and its
    // boundary, the block's first column reuses that element's subscripts.
    const long long firstColumnCount = static_cast<long long>(pivotWeight) + massWeight - 1 + externalDegree;
    const bool reusesAbsorbed = largestAbsorbedDegree == pivotWeight + massWeight + externalDegree;
    if (!reusesAbsorbed && firstColumnCount > 0) s.subscriptBound += firstColumnCount;
}
