#pragma once

#include "SolverState.h"

// The numeric phase of Factorize and Refactorize on an analysed object: loads
// the values of A into the factor storage and factors them in place. The
// caller's arrays are only read: the 1-based positions the loaders take are
// a copy of colptr in a scratch group of their own, released before the
// call returns. shift is added to every diagonal value as it is loaded (0
// for none). Returns a result code; records the failing column on result 1
// and marks the object factorized on success.
int FactorValues(SolverFields& self, const int* colptr, int* rowind, double* values, double shift);

// Refactorize's numeric phase on an object whose manager no other object
// shares. The analysed pattern itself, when its slots were kept
// (EntrySlotStep.h), is loaded by them. Any other is first checked, then
// loaded, both with the arrays of the numeric work group, which is taken
// first, each in one pass over the rows of L: an entry without a slot gives
// 3 before the factor changes. A pattern that passed the check once is known
// again by its fingerprint and not checked again; should another pattern
// share that fingerprint and hold an entry without a slot, the loading finds
// it and the result is -1, the object not factorized. Otherwise as
// FactorValues, with the same bits.
int RefactorOwnValues(SolverFields& self, int nnz, int* colptr, int* rowind, double* values, double shift);
