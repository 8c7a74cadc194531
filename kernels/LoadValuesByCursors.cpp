#include "CholeskyKernels.h"

#include "FactorSlotWalk.h"
#include "SparseBlas.h"

// LoadValues for a matrix whose every entry has a slot (CountUnplacedByCursors
// found none, or the pattern is one it checked), with the same result:
// fill-in 0.0, diagonal(invPerm(j)) = A(j,j), and where several entries share
// a slot, the one LoadValues writes last. LoadValues visits the columns of A
// in their own order; the two entries of a pair (r, j) and (j, r), r < j,
// then come column r first, so the one above the diagonal wins, and repeats
// within a column come in position order. Here every entry below the
// diagonal is written before any above it, each in its column's position
// order, which leaves the same values; without entries below (entriesBelow,
// the caller's count of them, 0) one walk writes them all. An entry without a
// slot is dropped and counted in the result.
int LoadValuesByCursors(const UpperTriangle& a, int entriesBelow, const FactorStructure& structure,
                        const FactorValuesView& values, const CursorWork& work)
{
    int stride = 1;
    e_dzero(&structure.factorNonzeros, values.factorValues.Data(), &stride);
    const OneBased<double> factor = values.factorValues;
    int missing = 0;
    const auto place = [factor, &a, &missing](int p, int slot) {
        if (slot != 0) {
            factor[slot] = a.values[p];
        } else {
            ++missing;
        }
    };
    if (entriesBelow != 0) {
        WalkFactorSlots(a, structure, work, EntrySide::Below, place);
    }
    WalkFactorSlots(a, structure, work, entriesBelow != 0 ? EntrySide::Above : EntrySide::Both, place);
    for (int j = 1; j <= a.order; ++j) {
        values.diagonal[structure.invPerm[j]] = a.values[a.DiagonalEntry(j)];
    }
    return missing;
}
