#include "CholeskyKernels.h"

#include "InterleavedSolvePasses.h"
#include "InterleavedSolveWide.h"

// SolveFactored for up to MaxInterleavedRhs right-hand sides held side by
// side, which must equal it bit for bit: entry i of vector r sits in element
// (i - 1) * rhsCount + r - 1, so every value of L is loaded once and applied
// to all vectors in adjacent lanes (forward by e_daxpyim and e_dmaxpyim's
// arithmetic, backward by e_ddotim's), while each vector keeps its own order
// of operations: forward y(j) = b(j) / L(j,j), then -y(j) L(:,j) scattered,
// every entry receiving its terms in column order; backward b(j) minus the
// dot product of the column summed from 0.0 in position order, then divided
// by L(j,j). The backward pass may take the columns in any order in which
// each follows its parent (backwardOrder); every column's arithmetic stays
// the same. wideVectors 0 works the rows on pairs of doubles, 1 on vectors
// of 4 and 2 on vectors of 8, as InterleavedSolveVectors() says this build
// and processor can; a width this build lacks works on pairs.
void SolveFactoredInterleaved(int* n, int* rhsCount, int* columnStart, double* factorValues, int* subscriptStart,
                              int* subscripts, double* diagonal, int* wideVectors, int* backwardOrder,
                              double* rhsBlock)
{
    const int order = *n;
    const int lanes = *rhsCount;
    if (order < 1 || lanes < 1 || lanes > MaxInterleavedRhs) {
        return;
    }
#ifdef ZEVRA_EIGHT_DOUBLE_VECTORS
    if (*wideVectors == 2) {
        SolveInterleavedOnEightDoubles(order, lanes, columnStart, factorValues, subscriptStart, subscripts, diagonal,
                                       backwardOrder, rhsBlock);
        return;
    }
#endif
#ifdef ZEVRA_FOUR_DOUBLE_VECTORS
    if (*wideVectors == 1) {
        SolveInterleavedOnFourDoubles(order, lanes, columnStart, factorValues, subscriptStart, subscripts, diagonal,
                                      backwardOrder, rhsBlock);
        return;
    }
#endif
    SolveInterleavedPasses<sparse_blas_detail::PortableVectors>(order, lanes, columnStart, factorValues,
                                                                subscriptStart, subscripts, diagonal, backwardOrder,
                                                                rhsBlock);
}
