#pragma once

#include "OneBased.h"

// Offset of `row` among the `length` row numbers of a column of L that start
// at position `first` of subscripts: the first equal one, or length when the
// column has no such row. Positions are read only while m < length, so an
// empty column's first position is never addressed.
inline int OffsetOfRow(OneBased<const int> subscripts, int first, int length, int row)
{
    int m = 0;
    while (m < length && subscripts[first + m] != row) {
        ++m;
    }
    return m;
}
