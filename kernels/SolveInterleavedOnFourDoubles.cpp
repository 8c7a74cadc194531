#include "InterleavedSolveWide.h"

#include "InterleavedSolvePasses.h"

// Built for AVX2; in the library only where the compiler targets x86-64
// and takes the flag (ZEVRA_FOUR_DOUBLE_VECTORS).
namespace {

struct FourDoubles {
    typedef double Wide __attribute__((vector_size(32)));
};

}  // namespace

void SolveInterleavedOnFourDoubles(int order, int lanes, const int* columnStart, const double* factorValues,
                                   const int* subscriptStart, const int* subscripts, const double* diagonal,
                                   const int* backwardOrder, double* rhsBlock)
{
    SolveInterleavedPasses<FourDoubles>(order, lanes, columnStart, factorValues, subscriptStart, subscripts,
                                        diagonal, backwardOrder, rhsBlock);
}
