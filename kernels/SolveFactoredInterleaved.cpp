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
void SolveFactoredInterleaved(const FactorStructure& structure, const ConstFactorValuesView& values, int rhsCount,
                              int wideVectors, const int* backwardOrder, double* rhsBlock)
{
    if (structure.order < 1 || rhsCount < 1 || rhsCount > MaxInterleavedRhs) {
        return;
    }
#ifdef ZEVRA_EIGHT_DOUBLE_VECTORS
    if (wideVectors == 2) {
        SolveInterleavedOnEightDoubles(structure, values, rhsCount, backwardOrder, rhsBlock);
        return;
    }
#endif
#ifdef ZEVRA_FOUR_DOUBLE_VECTORS
    if (wideVectors == 1) {
        SolveInterleavedOnFourDoubles(structure, values, rhsCount, backwardOrder, rhsBlock);
        return;
    }
#endif
    SolveInterleavedPasses<sparse_blas_detail::PortableVectors>(structure, values, rhsCount, backwardOrder, rhsBlock);
}
