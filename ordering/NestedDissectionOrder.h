#pragma once

// Multilevel nested dissection ordering. Orders the graph of n nodes given by
// the 1-based adjacency structure adjStart (n+1 entries) / adjList, which it
// only reads; self-loops, repeated neighbours, numbers outside 1..n and
// entries without their mirror are ignored. Writes perm (new to old) and
// invPerm (old to new), 1-based and mutually inverse. Deterministic: the
// result depends on the lists alone, never on addresses or timing.
//
// Steps: nodes of very high degree are set aside and numbered last; nodes
// with the same closed neighbourhood are merged into weighted nodes; the
// merged graph is split recursively by vertex separators found on a
// hierarchy of coarsened graphs (heavy-edge matching, grown initial
// separator, Fiduccia-Mattheyses refinement of the separator at every
// level); parts below a few hundred nodes are ordered by minimum degree.
// Separators are numbered after the two parts they divide.

// The three work arrays of nd, in ints, for n nodes and adjacencyCount list
// entries (the caller's adjStart(n+1) - 1). They may pass 2^31 ints: every
// offset into them is 64-bit.
struct NdWorkSizes {
    long long nodeArrays;
    long long graphStack;
    long long levels;
};
NdWorkSizes NdWorkArraySizes(int n, int adjacencyCount);

// The work arrays, each of the size NdWorkArraySizes gives.
struct NdWorkArrays {
    int* nodeArrays;
    int* graphStack;
    int* levels;
};

// Returns false only for n < 1 or n >= 2^29 (perm and invPerm then hold the
// identity when n >= 1).
bool nd(int n, const int* adjStart, const int* adjList, int* invPerm, int* perm, const NdWorkArrays& work);
