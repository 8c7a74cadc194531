#pragma once

#include "CholeskyKernels.h"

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
// of L keeps a cursor (work.cursor) that only moves forward, and finding
// them all costs one pass over the column's rows down to the last one asked
// for. The entries that land in the column of L of the visited column itself
// are found through work.rowSlot, which takes that column's positions as
// far down as the entries ask (a short column's all at once), for the time it
// is visited. Matrix entries sit near the top of their columns of L, so
// neither pass goes deep.
// Within a column of A the entries are visited in position order. The
// contents of the work arrays carry no meaning on entry or on return.
// Columns of L up to this many rows have all their positions put in rowSlot
// at once, in one short loop, when the first entry asks.
constexpr int WholeColumnRows = 64;

template <class Place>
void WalkFactorSlots(const UpperTriangle& a, const FactorStructure& structure, const CursorWork& work,
                     EntrySide side, Place place)
{
    const int order = a.order;
    const OneBased<const int> perm = structure.perm;
    const OneBased<const int> invPerm = structure.invPerm;
    const OneBased<const int> colStart = structure.columnStart;
    const OneBased<const int> subStart = structure.subscriptStart;
    const OneBased<const int> sub = structure.subscripts;
    const OneBased<int> cursor(work.cursor);
    const OneBased<int> rowSlot(work.rowSlot);
    for (int v = 1; v <= order; ++v) {
        cursor[v] = 0;
        rowSlot[v] = 0;
    }
    for (int jn = 1; jn <= order; ++jn) {
        const int j = perm[jn];
        const int diagonalEntry = a.DiagonalEntry(j);
        const int ownFirst = subStart[jn];  // the rows of column jn are sub[ownFirst + m]
        const int ownLength = colStart[jn + 1] - colStart[jn];
        int filled = 0;  // rows ownFirst + 0 .. filled - 1 have their positions in rowSlot
        for (int p = a.FirstEntry(j); p < diagonalEntry; ++p) {
            const int r = a.rowind[p];
            if ((side == EntrySide::Above && r > j) || (side == EntrySide::Below && r <= j)) {
                continue;
            }
            const int rn = invPerm[r];
            int slot = 0;
            if (rn < jn) {
                const int rowsFirst = subStart[rn];
                const int length = colStart[rn + 1] - colStart[rn];
                int m = cursor[rn];
                while (m < length && sub[rowsFirst + m] < jn) {
                    ++m;
                }
                cursor[rn] = m;
                if (m < length && sub[rowsFirst + m] == jn) {
                    slot = colStart[rn] + m;
                }
            } else if (rn > jn) {
                if (filled == 0 && ownLength <= WholeColumnRows) {
                    for (; filled < ownLength; ++filled) {
                        rowSlot[sub[ownFirst + filled]] = colStart[jn] + filled;
                    }
                }
                slot = rowSlot[rn];
                while (slot == 0 && filled < ownLength) {
                    const int row = sub[ownFirst + filled];
                    rowSlot[row] = colStart[jn] + filled;
                    slot = row == rn ? rowSlot[row] : 0;
                    ++filled;
                }
            }
            place(p, slot);
        }
        for (int m = 0; m < filled; ++m) {
            rowSlot[sub[ownFirst + m]] = 0;
        }
    }
}
