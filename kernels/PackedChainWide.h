#pragma once

#include "CholeskyKernels.h"

// FactorNestedChainPacked built for wider vectors than x86-64's baseline,
// each in a file of its own compiled for that instruction set: AVX2 for
// vectors of 4 doubles, AVX-512 for vectors of 8. A build has each only
// where the compiler can target its instruction set, and only
// FactorNestedChainPacked calls them, after its caller checked the
// processor (InterleavedSolveVectors()).
int FactorNestedChainOnFourDoubles(const FactorStructure& structure, const FactorValuesView& values,
                                   const ScheduleView& schedule, int first, int last, const PackedChainWork& work);
int FactorNestedChainOnEightDoubles(const FactorStructure& structure, const FactorValuesView& values,
                                    const ScheduleView& schedule, int first, int last, const PackedChainWork& work);
