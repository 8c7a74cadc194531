#include "CholeskyKernels.h"

#include "FactorSlotWalk.h"

// CountUnplacedEntries in one pass over the rows of L: the entries are found
// by WalkFactorSlots with the work's cursors. An entry in the row of its own
// column before the diagonal has no slot, as there. Assumes the input the
// solver's check accepts.
int CountUnplacedByCursors(const UpperTriangle& a, const FactorStructure& structure, const CursorWork& work)
{
    int missing = 0;
    WalkFactorSlots(a, structure, work, EntrySide::Both, [&missing](int, int slot) {
        if (slot == 0) {
            ++missing;
        }
    });
    return missing;
}
