#pragma once

#include "SolverState.h"

// Keeps a copy of the analysed pattern and the slot of each of its entries in
// a group of its own, for the Refactorize calls of hosts that refactor one
// pattern. A pattern with entries below the diagonal, whose values
// LoadValues does not store in position order, keeps none:
// Refactorize then searches the slots, as for any other pattern. Returns a
// result code.
int KeepEntrySlots(SolverFields& self, int nnz, const int* colptr, const int* rowind);

// Whether colptr and rowind, with nnz entries and the analysed order n, are
// exactly the kept pattern.
bool IsKeptPattern(const EntrySlotStorage& kept, int n, int nnz, const int* colptr, const int* rowind);

// A copy of the kept slots from into manager, in to (none when from keeps
// none). Returns false when the group cannot be had.
bool CopyEntrySlots(ZevraMemoryManager& manager, int n, const EntrySlotStorage& from, EntrySlotStorage& to);
