#pragma once

// Which off-diagonal entries of A a walk visits: those below the diagonal
// (row greater than column), the others (Above: those with a smaller row,
// and a row equal to its column that comes before the diagonal), or all.
enum class EntrySide { Above, Below, Both };

// Visits off-diagonal entries of A (0-based colptr, rows within 1 .. n, the
// diagonal last in each column, as the solver's input check accepts) and
// calls place(p, slot) for each: p its 0-based position in rowind, slot the
// 1-based position in the factor values of L(max, min) of its row's and its
// column's new numbers, or 0 when the structure of L has no such entry.
//
// The columns of A are visited in the new numbering, so the entries that
// land in an earlier column of L arrive there in increasing rows: each column
// of L keeps a cursor (cursor, n ints) that only moves forward, and finding
// them all costs one pass over the column's rows down to the last one asked
// for. The entries that land in the column of L of the visited column itself
// are found through rowSlot (n ints), which takes that column's positions as
// far down as the entries ask (a short column's all at once), for the time it
// is visited. Matrix entries sit near the top of their columns of L, so
// neither pass goes deep.
// Within a column of A the entries are visited in position order. Both work
// arrays are 1-based views as the rest; their contents carry no meaning on
// entry or on return.
// Columns of L up to this many rows have all their positions put in rowSlot
// at once, in one short loop, when the first entry asks.
constexpr int WholeColumnRows = 64;

template <class Place>
void WalkFactorSlots(int order, const int* colptr, const int* rowind, const int* perm, const int* invPerm,
                     const int* colStart, const int* subStart, const int* sub, int* cursor, int* rowSlot,
                     EntrySide side, Place place)
{
    for (int v = 1; v <= order; ++v) {
        cursor[v] = 0;
        rowSlot[v] = 0;
    }
    for (int jn = 1; jn <= order; ++jn) {
        const int j = perm[jn];
        const int diagonalEntry = colptr[j] - 1;  // 0-based position of the column's last entry
        const int* const ownRows = sub + subStart[jn];
        const int ownLength = colStart[jn + 1] - colStart[jn];
        int filled = 0;  // rows ownRows[0 .. filled) have their positions in rowSlot
        for (int p = colptr[j - 1]; p < diagonalEntry; ++p) {
            const int r = rowind[p];
            if ((side == EntrySide::Above && r > j) || (side == EntrySide::Below && r <= j)) {
                continue;
            }
            const int rn = invPerm[r];
            int slot = 0;
            if (rn < jn) {
                const int* const rows = sub + subStart[rn];
                const int length = colStart[rn + 1] - colStart[rn];
                int m = cursor[rn];
                while (m < length && rows[m] < jn) {
                    ++m;
                }
                cursor[rn] = m;
                if (m < length && rows[m] == jn) {
                    slot = colStart[rn] + m;
                }
            } else if (rn > jn) {
                if (filled == 0 && ownLength <= WholeColumnRows) {
                    for (; filled < ownLength; ++filled) {
                        rowSlot[ownRows[filled]] = colStart[jn] + filled;
                    }
                }
                slot = rowSlot[rn];
                while (slot == 0 && filled < ownLength) {
                    const int row = ownRows[filled];
                    rowSlot[row] = colStart[jn] + filled;
                    slot = row == rn ? rowSlot[row] : 0;
                    ++filled;
                }
            }
            place(p, slot);
        }
        for (int m = 0; m < filled; ++m) {
            rowSlot[ownRows[m]] = 0;
        }
    }
}
