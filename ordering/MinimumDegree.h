#pragma once

// Multiple minimum degree ordering (Liu). Orders the graph of n nodes given by
// the 1-based adjacency structure adjStart (n+1 entries) / adjList, which it
// may overwrite. Writes perm (new to old) and invPerm (old to new), 1-based
// and mutually inverse, and an upper bound on the compressed row subscripts
// that the symbolic factorization needs for this ordering. delta is the
// tolerance of multiple elimination (0: only nodes of minimum degree), maxint
// the largest integer the routine may use for its flags. The four work arrays
// hold n ints each.
void mmd(int n, int* adjStart, int* adjList, int* invPerm, int* perm, int delta,
         int* work1, int* work2, int* work3, int* work4, int maxint, int* subscriptEstimate);
