#pragma once

#include "SolverState.h"

// The numeric phase of Factorize and Refactorize on an analysed object: loads
// the values of A into the factor storage and factors them in place. colptr
// is shifted to 1-based positions for the loading and restored on every
// path. Returns a result code; records the failing column on result 1 and
// marks the object factorized on success.
int FactorValues(SolverFields& self, int* colptr, int* rowind, double* values);
