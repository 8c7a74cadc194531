#pragma once

#include "SolverState.h"

// The numeric phase of Factorize and Refactorize on an analysed object: loads
// the values of A into the factor storage and factors them in place. colptr
// is shifted to 1-based positions for the loading and restored on every
// path. Returns a result code; records the failing column on result 1 and
// marks the object factorized on success.
int FactorValues(SolverFields& self, int* colptr, int* rowind, double* values);

// Refactorize's numeric phase on an object whose manager no other object
// shares: the numeric work group is taken first and its arrays also serve
// to check that every entry of A (0-based colptr) has a slot in the
// structure, and then to load the values, each in one pass over the rows of
// L. An entry without a slot gives 3 before the factor changes. A pattern
// that passed the check once is known again by its fingerprint and not
// checked again; should another pattern share that fingerprint and hold an
// entry without a slot, the loading finds it and the result is -1, the
// object not factorized. Otherwise as FactorValues, with the same bits.
int RefactorOwnValues(SolverFields& self, int* colptr, int* rowind, double* values);
