#pragma once

// Offset of `row` among the `length` row numbers of a column of L that start
// at rows[0]: the first equal one, or length when the column has no such row.
inline int OffsetOfRow(const int* rows, int length, int row)
{
    int m = 0;
    while (m < length && rows[m] != row) {
        ++m;
    }
    return m;
}
