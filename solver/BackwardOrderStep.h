#pragma once

#include "SolverState.h"

// Whether the solves of a structure take the backward pass in the order of
// OrderBackwardColumns, two independent columns side by side, rather than
// from the last column to the first.
bool BackwardOrderWanted(int n, long long factorNonzeros);

// Records that order for the analysed structure, where it is wanted, in a
// group of its own kept in the record, so that no solve has to make it
// again. Returns a result code.
int KeepBackwardOrder(SolverFields& self);

// A copy of the order from into manager, in to (null when from is null).
// Returns false when the group cannot be had.
bool CopyBackwardOrder(ZevraMemoryManager& manager, int n, const int* from, int*& to);
