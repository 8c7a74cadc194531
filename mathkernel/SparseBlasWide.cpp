#include "SparseBlas.h"

// e_dmaxpyi and the interleaved primitives on vectors of 4 doubles. This
// file alone is built with AVX2 where the compiler targets x86-64
// (ZEVRA_WIDE_VECTORS); callers check e_widevectors() first, so the library
// still runs on any x86-64. Each lane does the multiply and the add of the
// portable code, never a fused one.

#ifdef ZEVRA_WIDE_VECTORS

namespace {

// Internal to this file, so no instantiation built for AVX2 is shared with
// the portable code; for the same reason the routines below call only
// templates that take it, one vector (k = 1) included.
struct WideVectors {
    typedef double Wide __attribute__((vector_size(32)));
};

}  // namespace

void e_dmaxpyiw(int* count, int* columnCount, double* a, int* offset, double* x, int* index, double* y)
{
    sparse_blas_detail::AddColumnsInRowBlocks<WideVectors>(*count, *columnCount, a, offset, x, index, y);
}

void e_daxpyimw(int* count, int* k, double* a, double* x, int* index, double* y)
{
    sparse_blas_detail::AddColumnToInterleaved<WideVectors>(*count, *k, a, x, index, y);
}

void e_dmaxpyimw(int* count, int* columnCount, int* k, double* a, int* offset, double* x, int* index, double* y)
{
    sparse_blas_detail::AddColumnsToInterleaved<WideVectors>(*count, *columnCount, *k, a, offset, x, index, y);
}

void e_ddotimw(int* count, int* k, double* x, int* index, double* y, double* dot)
{
    sparse_blas_detail::DotColumnWithInterleaved<WideVectors>(*count, *k, x, index, y, dot);
}

void e_ddotim2w(int* count1, double* x1, int* index1, int* count2, double* x2, int* index2, int* k, double* y,
                double* dot1, double* dot2)
{
    sparse_blas_detail::DotTwoColumnsWithInterleaved<WideVectors>(*count1, x1, index1, *count2, x2, index2, *k, y,
                                                                   dot1, dot2);
}

int e_widevectors() { return __builtin_cpu_supports("avx2") ? 1 : 0; }

#else

void e_dmaxpyiw(int* count, int* columnCount, double* a, int* offset, double* x, int* index, double* y)
{
    e_dmaxpyi(count, columnCount, a, offset, x, index, y);
}

void e_daxpyimw(int* count, int* k, double* a, double* x, int* index, double* y)
{
    e_daxpyim(count, k, a, x, index, y);
}

void e_dmaxpyimw(int* count, int* columnCount, int* k, double* a, int* offset, double* x, int* index, double* y)
{
    e_dmaxpyim(count, columnCount, k, a, offset, x, index, y);
}

void e_ddotimw(int* count, int* k, double* x, int* index, double* y, double* dot)
{
    e_ddotim(count, k, x, index, y, dot);
}

void e_ddotim2w(int* count1, double* x1, int* index1, int* count2, double* x2, int* index2, int* k, double* y,
                double* dot1, double* dot2)
{
    e_ddotim2(count1, x1, index1, count2, x2, index2, k, y, dot1, dot2);
}

int e_widevectors() { return 0; }

#endif
