#include "CholeskyKernels.h"

// The widest vectors this build and processor run SolveFactoredInterleaved
// on: the build says which wide forms it compiled (ZEVRA_EIGHT_DOUBLE_VECTORS,
// ZEVRA_FOUR_DOUBLE_VECTORS), the processor whether it has their
// instructions.
int InterleavedSolveVectors()
{
#if defined(ZEVRA_EIGHT_DOUBLE_VECTORS)
    if (__builtin_cpu_supports("avx512f")) {
        return 2;
    }
#endif
#if defined(ZEVRA_FOUR_DOUBLE_VECTORS)
    if (__builtin_cpu_supports("avx2")) {
        return 1;
    }
#endif
    return 0;
}
