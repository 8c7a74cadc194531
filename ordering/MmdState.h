#pragma once

#include "OneBased.h"

#include <climits>

// Working state of the multiple minimum degree ordering, laid over the arrays
// the caller passes to mmd: nothing is allocated. Every array is read 1-based
// through a OneBased view; degreeHead is indexed by degree 0..n-1.
//
// The quotient graph lives in the adjacency copy. Node k owns the fixed region
// list[regionStart[k] .. regionStart[k+1]-1]. A variable's list holds its
// elements, oldest first, then its variables, and ends at a 0 or at the end
// of its region; it only ever shrinks. An element's boundary is a chain of
// regions: it starts in the element's own region, an entry -k continues at
// the start of region k (the region of an element it absorbed), and it ends
// at a 0 or at the end of a region. Entries of boundaries and lists may be
// stale (merged or eliminated nodes); readers skip them by their weight.
//
// Node status by weight: > 0 a principal variable of that many nodes; 0 a node
// merged into another supernode; < 0 an eliminated node (an element),
// weight = -(external degree at elimination + 1), or kMmdAbsorbed once it is
// absorbed into another element (or was mass-eliminated): it is never read
// again.
const int kMmdAbsorbed = INT_MIN;

struct MmdState {
    int n;
    OneBased<int> regionStart;  // adjStart, 1..n+1: region boundaries, never changed
    OneBased<int> regionEnd;    // adjStart from entry 2: regionEnd[k] is regionStart[k + 1]
    OneBased<int> list;         // adjList, 1..adjStart(n+1)-1
    int* degreeHead;   // degree d -> first variable of that external degree
    OneBased<int> forward;      // variable: next in its degree bucket, see below; element: element eliminated before it
    OneBased<int> backward;     // variable: bucket link, see below, 0 while its degree is being updated
                       // (a waiting group representative links to the next one);
                       // element: scratch of the degree update
    OneBased<int> marker;       // tags of set membership, below tagLimit
    OneBased<int> weight;       // status and size, see above (scratch in perm)
    OneBased<int> memberNext;   // circular list of the nodes of each supernode (scratch in invPerm)
    int tag;           // last tag handed out
    int tagLimit;      // maxint: no tag reaches it
    int lastEliminated;
    int eliminatedWeight;
    long long subscriptBound;
};

inline bool MmdIsVariable(const MmdState& s, int node) { return s.weight[node] > 0; }

inline bool MmdIsLiveElement(const MmdState& s, int node)
{
    return s.weight[node] < 0 && s.weight[node] != kMmdAbsorbed;
}

inline int MmdRegionEnd(const MmdState& s, int node) { return s.regionEnd[node]; }

// Advances a reader of an element boundary past links; returns false at the
// end of the boundary. position/end track the region being read.
inline bool MmdChainNext(const MmdState& s, int& position, int& end)
{
    while (position < end) {
        int entry = s.list[position];
        if (entry > 0) return true;
        if (entry == 0) return false;
        position = s.regionStart[-entry];
        end = s.regionEnd[-entry];
    }
    return false;
}

// Writes the live entries of an element boundary back over the chain they
// are read from, trailing the reader, so it only meets slots already read.
// Past the link out of a region it goes on filling that region's tail (what
// the region held before the boundary reached it) and puts the link in the
// region's last slot: rewritten boundaries take up fewer, fuller regions, and
// later reads follow fewer links.
struct MmdChainWriter {
    int position;
    int end;
    int nextRegion;  // where the link passed in this region leads; 0 before it
};

inline MmdChainWriter MmdStartWriter(const MmdState& s, int element)
{
    return {s.regionStart[element], s.regionEnd[element], 0};
}

// Writes v at the writer's position; returns false, writing nothing, when the
// chain has no slot left (only when more is written than was read).
inline bool MmdWriteToChain(MmdState& s, MmdChainWriter& w, int v)
{
    for (;;) {
        if (w.nextRegion == 0) {
            if (w.position == w.end) return false;
            if (s.list[w.position] >= 0) break;
            w.nextRegion = -s.list[w.position];
        }
        if (w.position < w.end - 1) break;
        s.list[w.position] = -w.nextRegion;
        w.position = s.regionStart[w.nextRegion];
        w.end = s.regionEnd[w.nextRegion];
        w.nextRegion = 0;
    }
    s.list[w.position++] = v;
    return true;
}

// Bucket links. backward holds the previous variable of the bucket, or
// -(degree+1) for its head, and 0 while out of every bucket; forward holds the
// next variable (0 after the last), with kMmdStaleFlag added when the
// variable's degree in the bucket is only a lower bound (stale). Node numbers
// stay below the flag (MinimumDegree.cpp).
const int kMmdStaleFlag = 1 << 30;

inline bool MmdIsStale(const MmdState& s, int v) { return (s.forward[v] & kMmdStaleFlag) != 0; }

// Puts variable v at the head of the bucket of `degree`, exact or a lower bound.
inline void MmdInsertInBucket(MmdState& s, int v, int degree, bool stale)
{
    const int first = s.degreeHead[degree];
    s.forward[v] = stale ? first | kMmdStaleFlag : first;
    if (first != 0) s.backward[first] = v;
    s.degreeHead[degree] = v;
    s.backward[v] = -(degree + 1);
}

// Takes variable v out of its bucket (if it is in one).
inline void MmdRemoveFromBucket(MmdState& s, int v)
{
    const OneBased<int> backward = s.backward;
    const OneBased<int> forward = s.forward;
    const int previous = backward[v];
    if (previous == 0) return;
    const int following = forward[v] & ~kMmdStaleFlag;
    if (previous > 0) {
        forward[previous] = (forward[previous] & kMmdStaleFlag) | following;
    } else {
        s.degreeHead[-previous - 1] = following;
    }
    if (following != 0) backward[following] = previous;
    backward[v] = 0;
}

// Returns a fresh tag with room for `needed` more after it, clearing every
// marker when the tags would run out.
inline int MmdFreshTag(MmdState& s, int needed)
{
    if (s.tag >= s.tagLimit - needed - 1) {
        for (int v = 1; v <= s.n; ++v) s.marker[v] = 0;
        s.tag = 0;
    }
    return ++s.tag;
}

// Merges the supernode of `other` into the one of `rep` (distinct supernodes).
inline void MmdJoinMembers(MmdState& s, int rep, int other)
{
    int repNext = s.memberNext[rep];
    s.memberNext[rep] = s.memberNext[other];
    s.memberNext[other] = repNext;
}

bool MmdInitialize(MmdState& s);
void MmdEliminate(MmdState& s, int pivot);
int MmdUpdateDegrees(MmdState& s, int stepBoundary);
int MmdExactDegree(MmdState& s, int v);
bool MmdNumber(MmdState& s, int* invPerm, int* perm);
