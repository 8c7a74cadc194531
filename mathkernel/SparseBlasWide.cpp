#include "SparseBlas.h"

// e_dmaxpyi on vectors of 4 doubles. This file is built with AVX2 where the
// compiler targets x86-64 (ZEVRA_WIDE_VECTORS); callers check e_widevectors()
// first, so the library still runs on any x86-64. Each lane does the multiply and the add of the
// portable code, never a fused one.

#ifdef ZEVRA_WIDE_VECTORS

namespace {

// Internal to this file, so no instantiation built for AVX2 is shared with
// the portable code; for the same reason the routine below calls only
// templates that take it.
struct WideVectors {
    typedef double Wide __attribute__((vector_size(32)));
};

}  // namespace

void e_dmaxpyiw(const int* count, const int* columnCount, const double* a, const int* offset, const double* x,
                const int* index, double* y)
{
    sparse_blas_detail::AddColumnsInRowBlocks<WideVectors>(*count, *columnCount, a, offset, x, index, y);
}

int e_widevectors() { return __builtin_cpu_supports("avx2") ? 1 : 0; }

#else

void e_dmaxpyiw(const int* count, const int* columnCount, const double* a, const int* offset, const double* x,
                const int* index, double* y)
{
    e_dmaxpyi(count, columnCount, a, offset, x, index, y);
}

int e_widevectors() { return 0; }

#endif
