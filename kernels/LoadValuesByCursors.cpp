#include "CholeskyKernels.h"

#include "FactorSlotWalk.h"
#include "SparseBlas.h"

// LoadValues for a matrix whose every entry has a slot (CountUnplacedByCursors
// found none, or the pattern is one it checked), with the same result: fill-in 0.0, diagonal(invPerm(j)) =
// A(j,j), and where several entries share a slot, the one LoadValues writes
// last. LoadValues visits the columns of A in their own order; the two
// entries of a pair (r, j) and (j, r), r < j, then come column r first, so
// the one above the diagonal wins, and repeats within a column come in
// position order. Here every entry below the diagonal is written before any
// above it, each in its column's position order, which leaves the same
// values; without entries below (entriesBelow, the caller's count of them,
// 0) one walk writes them all. An entry without a slot is dropped and
// counted in unplaced. colptr is 0-based; cursor and rowSlot are n ints of
// work.
void LoadValuesByCursors(int* n, int* factorNonzeros, int* colptr, int* rowind, double* values, int* perm,
                         int* invPerm, int* columnStart, int* subscriptStart, int* subscripts, double* factorValues,
                         double* diagonal, int* entriesBelow, int* cursor, int* rowSlot, int* unplaced)
{
    const int order = *n;
    int stride = 1;
    e_dzero(factorNonzeros, factorValues, &stride);
    double* const factor = factorValues - 1;
    int missing = 0;
    const auto place = [factor, values, &missing](int p, int slot) {
        if (slot != 0) {
            factor[slot] = values[p];
        } else {
            ++missing;
        }
    };
    if (*entriesBelow != 0) {
        WalkFactorSlots(order, colptr, rowind, perm - 1, invPerm - 1, columnStart - 1, subscriptStart - 1,
                        subscripts - 1, cursor - 1, rowSlot - 1, EntrySide::Below, place);
    }
    WalkFactorSlots(order, colptr, rowind, perm - 1, invPerm - 1, columnStart - 1, subscriptStart - 1,
                    subscripts - 1, cursor - 1, rowSlot - 1, *entriesBelow != 0 ? EntrySide::Above : EntrySide::Both,
                    place);
    for (int j = 1; j <= order; ++j) {
        diagonal[invPerm[j - 1] - 1] = values[colptr[j] - 1];
    }
    *unplaced = missing;
}
