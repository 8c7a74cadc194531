#include "CholeskyKernels.h"

#include "ColumnSlot.h"

// Counts the off-diagonal entries of A that would find no slot in the
// structure of L, where LoadValues would drop them: an entry of column j in
// row r belongs to column min, row max of their new numbers, and has a slot
// when that column lists that row. The last entry of each column is its
// diagonal and always has one. Assumes input that IsReadableUpperTriangle
// accepts (0-based colptr, every row within 1..n) and a complete structure.
int CountUnplacedEntries(const UpperTriangle& a, const FactorStructure& structure)
{
    const OneBased<const int> oldToNew = structure.invPerm;
    int missing = 0;
    for (int j = 1; j <= a.order; ++j) {
        const int jn = oldToNew[j];
        for (int p = a.FirstEntry(j); p < a.DiagonalEntry(j); ++p) {
            const int rn = oldToNew[a.rowind[p]];
            const int lo = rn < jn ? rn : jn;
            const int hi = rn < jn ? jn : rn;
            const int length = structure.ColumnLength(lo);
            if (OffsetOfRow(structure.subscripts, structure.subscriptStart[lo], length, hi) == length) {
                ++missing;
            }
        }
    }
    return missing;
}
