#include "FactorSchedule.h"

#include <algorithm>

// Copies a schedule that StageFactorSchedule staged in scratch (capacity
// ints) into its own arrays of n + 1, listLength and columnSlots entries; the
// run list, staged backwards from the end, comes out in walk order.
void CopyStagedSchedule(int* n, int* scratch, int* capacity, int* listLength, int* columnSlots, int* runStart,
                        int* runList, int* runColumns)
{
    const int targetsEnd = *n + 1;
    std::copy(scratch, scratch + targetsEnd, runStart);
    std::copy(scratch + targetsEnd, scratch + targetsEnd + *columnSlots, runColumns);
    std::reverse_copy(scratch + *capacity - *listLength, scratch + *capacity, runList);
}
