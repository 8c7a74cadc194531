#include "CholeskyKernels.h"

#include "FactorSlotWalk.h"

// Where LoadValues puts each entry of A (0-based colptr, no entries below
// the diagonal), position by position: slots(p) is the 1-based position in
// the factor values of L(max, min) of the new numbers of its row and its
// column, and for the diagonal, the last entry of each column j, minus
// invPerm(j). An off-diagonal entry without a slot (a repeated diagonal)
// gets 0 and is counted in unplaced. cursor and rowSlot are n ints of work.
void RecordEntrySlots(int* n, int* colptr, int* rowind, int* perm, int* invPerm, int* columnStart,
                      int* subscriptStart, int* subscripts, int* cursor, int* rowSlot, int* slots, int* unplaced)
{
    const int order = *n;
    int missing = 0;
    const auto record = [slots, &missing](int p, int slot) {
        slots[p] = slot;
        missing += slot == 0 ? 1 : 0;
    };
    WalkFactorSlots(order, colptr, rowind, perm - 1, invPerm - 1, columnStart - 1, subscriptStart - 1, subscripts - 1,
                    cursor - 1, rowSlot - 1, EntrySide::Both, record);
    for (int j = 1; j <= order; ++j) {
        slots[colptr[j] - 1] = -invPerm[j - 1];
    }
    *unplaced = missing;
}
