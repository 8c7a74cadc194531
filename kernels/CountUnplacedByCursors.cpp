#include "CholeskyKernels.h"

#include "FactorSlotWalk.h"

// CountUnplacedEntries in one pass over the rows of L: the entries are found
// by WalkFactorSlots, with cursor and rowSlot as its work arrays (n ints
// each). An entry in the row of its own column before the diagonal has no
// slot, as there. Assumes the input the solver's check accepts.
void CountUnplacedByCursors(int* n, int* colptr, int* rowind, int* perm, int* invPerm, int* columnStart,
                            int* subscriptStart, int* subscripts, int* cursor, int* rowSlot, int* unplaced)
{
    int missing = 0;
    WalkFactorSlots(*n, colptr, rowind, perm - 1, invPerm - 1, columnStart - 1, subscriptStart - 1,
                    subscripts - 1, cursor - 1, rowSlot - 1, EntrySide::Both, [&missing](int, int slot) {
                        if (slot == 0) {
                            ++missing;
                        }
                    });
    *unplaced = missing;
}
