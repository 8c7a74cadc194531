#include "InterleavedSolveWide.h"

#include "InterleavedSolvePasses.h"

// Built for AVX-512 (AVX512F); in the library only where the compiler
// targets x86-64 and takes the flag (ZEVRA_EIGHT_DOUBLE_VECTORS).
namespace {

struct EightDoubles {
    typedef double Wide __attribute__((vector_size(64)));
};

}  // namespace

void SolveInterleavedOnEightDoubles(const FactorStructure& structure, const ConstFactorValuesView& values, int lanes,
                                    const int* backwardOrder, double* rhsBlock)
{
    SolveInterleavedPasses<EightDoubles>(structure, values, lanes, backwardOrder, rhsBlock);
}
