#include "CholeskyKernels.h"

#include "ColumnSlot.h"

// Counts the off-diagonal entries of A that would find no slot in the
// structure of L, where LoadValues would drop them: an entry of column j in
// row r belongs to column min, row max of their new numbers, and has a slot
// when that column lists that row. The last entry of each column is its
// diagonal and always has one. Assumes input that IsReadableUpperTriangle
// accepts (0-based colptr, every row within 1..n) and a complete structure.
void CountUnplacedEntries(int* n, int* colptr, int* rowind, int* invPerm, int* columnStart, int* subscriptStart,
                          int* subscripts, int* unplaced)
{
    const int order = *n;
    const int* const oldToNew = invPerm - 1;
    const int* const colStart = columnStart - 1;
    const int* const subStart = subscriptStart - 1;
    const int* const sub = subscripts - 1;

    int missing = 0;
    for (int j = 1; j <= order; ++j) {
        const int jn = oldToNew[j];
        const int diagonalEntry = colptr[j] - 1;  // 0-based position of the column's last entry
        for (int p = colptr[j - 1]; p < diagonalEntry; ++p) {
            const int rn = oldToNew[rowind[p]];
            const int lo = rn < jn ? rn : jn;
            const int hi = rn < jn ? jn : rn;
            const int length = colStart[lo + 1] - colStart[lo];
            if (OffsetOfRow(sub + subStart[lo], length, hi) == length) {
                ++missing;
            }
        }
    }
    *unplaced = missing;
}
