#pragma once

#include "SolverState.h"

// Records the order of OrderBackwardColumns for the analysed structure, in
// which the solves' backward pass works two independent columns side by
// side, where its columns are long and L fits the cache (else the pass runs
// from the last column to the first). The order goes into a group of its own
// kept in the record, so that no solve has to make it again. Returns a
// result code.
int KeepBackwardOrder(SolverFields& self);

// The order the backward pass of a strip of width vectors side by side
// takes, or null where it runs from the last column to the first.
const int* BackwardOrderForStrip(const SolverFields& self, int width);

// A copy of the order from into manager, in to (null when from is null).
// Returns false when the group cannot be had.
bool CopyBackwardOrder(ZevraMemoryManager& manager, int n, const int* from, int*& to);
