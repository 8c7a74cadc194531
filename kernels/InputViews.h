#pragma once

#include "OneBased.h"

// What the kernels read besides the factor storage (FactorStorage.h): the
// caller's matrix and the graph of the matrix under an ordering. Both are
// read only.

// The caller's matrix in the solver's input format: the upper triangle by
// columns, colptr n + 1 offsets counted from 0 (colptr[0] = 0), rowind the
// 1-based rows of the entries with the diagonal last in each column, values
// parallel to rowind (null where only the pattern is read).
struct UpperTriangle {
    int order = 0;
    const int* colptr = nullptr;
    const int* rowind = nullptr;
    const double* values = nullptr;

    // The 0-based positions of column j (1-based): its first entry, and its
    // diagonal, the last one.
    int FirstEntry(int j) const { return colptr[j - 1]; }
    int DiagonalEntry(int j) const { return colptr[j] - 1; }
};

// The adjacency structure of the matrix graph (BuildAdjacency) with the
// ordering whose factor is wanted: the neighbours of node v are
// adjList(adjStart(v)) .. adjList(adjStart(v+1) - 1), old numbers; perm is
// new to old, invPerm old to new.
struct OrderedGraph {
    int order = 0;
    OneBased<const int> adjStart;
    OneBased<const int> adjList;
    OneBased<const int> perm;
    OneBased<const int> invPerm;
};
