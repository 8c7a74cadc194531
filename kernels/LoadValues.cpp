#include "CholeskyKernels.h"

#include "ColumnSlot.h"
#include "OneBased.h"
#include "SparseBlas.h"

// Scatters A (1-based colptr, diagonal last) into the factor storage in the new
// numbering: diagonal(invPerm(j)) = A(j,j); an off-diagonal entry goes to row max,
// column min of its new numbers, found by scanning that column's subscripts, and
// fill-in holds 0.0. Entries without a slot, numbers outside 1..n and columns that
// are empty or outside 1..colptr(n+1)-1 are skipped, setting status -1.
void LoadValues(const int* n, const int* factorNonzeros, const int* colptr, const int* rowind, const double* values,
                const int* invPerm, const int* columnStart, const int* subscriptStart, const int* subscripts,
                double* factorValues, double* diagonal, int* status)
{
    *status = 0;
    const int order = *n;
    int stride = 1;
    e_dzero(factorNonzeros, factorValues, &stride);
    if (order < 1) {
        return;
    }

    // 1-based views of every array.
    const OneBased<const int> entryStart(colptr);
    const OneBased<const int> row(rowind);
    const OneBased<const double> value(values);
    const OneBased<const int> oldToNew(invPerm);
    const OneBased<const int> colStart(columnStart);
    const OneBased<const int> subStart(subscriptStart);
    const OneBased<const int> sub(subscripts);
    const OneBased<double> factor(factorValues);
    const OneBased<double> diag(diagonal);

    // The stored entries are positions 1 .. colptr(n+1)-1, the first column starting at 1.
    const int storedEnd = entryStart[order + 1];  // one past the last stored position
    auto newNumber = [&](int old) { return old >= 1 && old <= order ? oldToNew[old] : 0; };
    bool allPlaced = entryStart[1] == 1;

    for (int j = 1; j <= order; ++j) {
        const int first = entryStart[j];
        const int end = entryStart[j + 1];
        const int jn = newNumber(j);
        if (first < 1 || first >= end || end > storedEnd || jn < 1 || jn > order) {
            allPlaced = false;
            continue;
        }
        const int diagonalEntry = end - 1;
        for (int p = first; p < diagonalEntry; ++p) {
            const int rn = newNumber(row[p]);
            const int lo = rn < jn ? rn : jn;
            const int hi = rn < jn ? jn : rn;
            if (lo < 1 || hi > order) {
                allPlaced = false;
                continue;
            }
            // The rows of column lo start at sub[subStart[lo]]; the first equal one is the slot.
            const int length = colStart[lo + 1] - colStart[lo];
            const int m = OffsetOfRow(sub, subStart[lo], length, hi);
            if (m < length) {
                factor[colStart[lo] + m] = value[p];
            } else {
                allPlaced = false;
            }
        }
        diag[jn] = value[diagonalEntry];
    }
    if (!allPlaced) {
        *status = -1;
    }
}
