#include "InterleavedSolveWide.h"

#include "InterleavedSolvePasses.h"

// Built for AVX2; in the library only where the compiler targets x86-64
// and takes the flag (ZEVRA_FOUR_DOUBLE_VECTORS).
namespace {

struct FourDoubles {
    typedef double Wide __attribute__((vector_size(32)));
};

}  // namespace

void SolveInterleavedOnFourDoubles(const FactorStructure& structure, const ConstFactorValuesView& values, int lanes,
                                   const int* backwardOrder, double* rhsBlock)
{
    SolveInterleavedPasses<FourDoubles>(structure, values, lanes, backwardOrder, rhsBlock);
}
