#pragma once

#include "FactorStorage.h"

// SolveFactoredInterleaved's passes built for wider vectors than x86-64's
// baseline, each in a file of its own compiled for that instruction set:
// AVX2 for vectors of 4 doubles, AVX-512 for vectors of 8. A build has each
// only where the compiler can target its instruction set, and only
// SolveFactoredInterleaved calls them, after InterleavedSolveVectors() said
// the processor runs them. Arguments: the values of SolveFactoredInterleaved's.
void SolveInterleavedOnFourDoubles(const FactorStructure& structure, const ConstFactorValuesView& values, int lanes,
                                   const int* backwardOrder, double* rhsBlock);
void SolveInterleavedOnEightDoubles(const FactorStructure& structure, const ConstFactorValuesView& values, int lanes,
                                    const int* backwardOrder, double* rhsBlock);
