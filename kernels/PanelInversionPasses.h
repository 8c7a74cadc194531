#pragma once

// The body of SelectedInversionByPanels, included by the file that builds it
// for x86-64's baseline and by the one that builds it for AVX2; everything
// here has internal linkage, so that neither copy can stand in for the
// other. Both give the same bits.

#include "FactorPartKernels.h"

#include <cstring>

namespace {

// Whether column k + 1 holds the rows of column k but its first, k + 1: the
// two share their rows below, as the columns of a supernode do.
bool ContinuesColumn(const FactorStorage& factor, int k)
{
    const int length = factor.ColumnLength(k);
    if (length < 1 || factor.ColumnLength(k + 1) != length - 1) {
        return false;
    }
    const int* const rows = factor.ColumnRows(k);
    const int* const nextRows = factor.ColumnRows(k + 1);
    if (rows[0] != k + 1) {
        return false;
    }
    for (int m = 1; m < length; ++m) {
        if (rows[m] != nextRows[m - 1]) {
            return false;
        }
    }
    return true;
}

// Column k of Z from its sums: Z(r,k) = -(u(r) / L(k,k)) and Z(k,k), the dot
// product taken from the last row up, as SelectedInversion does; each entry
// also goes into inverseColumn by row.
double FinishColumn(const FactorStorage& factor, const InverseOnStructure& inverse, double* inverseColumn, int k)
{
    const int length = factor.ColumnLength(k);
    const double* const values = factor.ColumnValues(k);
    const int* const rows = factor.ColumnRows(k);
    double* const z = inverse.offDiagonal + factor.ColumnOffset(k);
    const double pivot = factor.Diagonal(k);
    double dot = 0.0;
    for (int m = length - 1; m >= 0; --m) {
        z[m] = -(z[m] / pivot);
        dot += values[m] * z[m];
        OneBased{inverseColumn}[rows[m]] = z[m];
    }
    const double zkk = (1.0 / pivot - dot) / pivot;
    OneBased{inverse.diagonal}[k] = zkk;
    return zkk;
}

// The fewest rows of a panel in a column from which its pass goes on vectors.
constexpr int VectorPushFrom = 3;

// The panel's values of Z in the row of panelBlock that holds row.
inline const double* PanelRow(const PanelInversionWork& work, int row)
{
    return work.panelBlock + static_cast<long long>(OneBased{work.rowInPanel}[row]) * PanelWidth;
}

// Four doubles worked as one vector, each lane rounded as a scalar would be;
// built for the instruction set of the file that includes this header.
typedef double FourDoubles __attribute__((vector_size(32)));

// Vectors travel by reference: a vector of 32 bytes passed by value would
// change the calling convention of the baseline build.
inline void LoadFour(const double* p, FourDoubles& v) { std::memcpy(&v, p, sizeof v); }

inline void StoreFour(double* p, const FourDoubles& v) { std::memcpy(p, &v, sizeof v); }

// rows[l] holds four panel columns of one row; columns[c] receives column c
// of the four rows, row l in lane l.
inline void Transpose(const FourDoubles rows[4], FourDoubles columns[4])
{
    const FourDoubles t0 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 2, 6);
    const FourDoubles t1 = __builtin_shufflevector(rows[0], rows[1], 1, 5, 3, 7);
    const FourDoubles t2 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 2, 6);
    const FourDoubles t3 = __builtin_shufflevector(rows[2], rows[3], 1, 5, 3, 7);
    columns[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    columns[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    columns[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    columns[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// The pass below the panel for a column j with rows k_1 > ... > k_c in it
// (panelColumn[q] the panel column of k_(q+1), lk[q] its value in column j),
// on vectors: the sums keep one lane per panel column and take the rows from
// the last up, as the scalar loop does (the lanes of columns without a row of
// j are not used); every u_j(r) of four rows at a time takes the columns
// k_1, ..., k_c in turn, each row in a lane of its own, the panel's values
// turned from rows into columns. Rows left over above go one at a time.
// WholePanel: j has every row of a full panel (panelColumn[q] = PanelWidth -
// 1 - q), which the compiler then knows.
template <bool WholePanel>
inline void PushPanelOnVectors(const int* jRows, const double* jValues, double* u, int top, int jLength,
                               const PanelInversionWork& work, int rowCount, const int* rowColumn, const double* lk,
                               double* sum)
{
    static_assert(PanelWidth == 8, "a panel row is two vectors of four");
    const int count = WholePanel ? PanelWidth : rowCount;
    auto panelColumn = [rowColumn](int q) { return WholePanel ? PanelWidth - 1 - q : rowColumn[q]; };
    FourDoubles multiplier[PanelWidth];
    for (int q = 0; q < count; ++q) {
        multiplier[q] = FourDoubles{lk[q], lk[q], lk[q], lk[q]};
    }
    FourDoubles sums[2] = {{0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}};
    int m = jLength - 1;
    for (; m - 3 > top; m -= 4) {
        FourDoubles rows[2][4];
        for (int l = 0; l < 4; ++l) {
            const double* const zRow = PanelRow(work, jRows[m - 3 + l]);
            LoadFour(zRow, rows[0][l]);
            LoadFour(zRow + 4, rows[1][l]);
        }
        for (int l = 3; l >= 0; --l) {
            const double value = jValues[m - 3 + l];
            const FourDoubles lr = {value, value, value, value};
            sums[0] += rows[0][l] * lr;
            sums[1] += rows[1][l] * lr;
        }
        FourDoubles columns[PanelWidth];
        Transpose(rows[0], columns);
        Transpose(rows[1], columns + 4);
        FourDoubles ur;
        LoadFour(u + m - 3, ur);
        for (int q = 0; q < count; ++q) {
            ur += columns[panelColumn(q)] * multiplier[q];
        }
        StoreFour(u + m - 3, ur);
    }
    for (; m > top; --m) {
        const double* const zRow = PanelRow(work, jRows[m]);
        const FourDoubles lr = {jValues[m], jValues[m], jValues[m], jValues[m]};
        FourDoubles low, high;
        LoadFour(zRow, low);
        LoadFour(zRow + 4, high);
        sums[0] += low * lr;
        sums[1] += high * lr;
        double ur = u[m];
        for (int q = 0; q < count; ++q) {
            ur += zRow[panelColumn(q)] * lk[q];
        }
        u[m] = ur;
    }
    for (int q = 0; q < count; ++q) {
        sum[q] = sums[panelColumn(q) / 4][panelColumn(q) % 4];
    }
}

// SelectedInversion, bit for bit: every sum gets the same terms in the same
// order; only the schedule differs. The columns are cut into panels of at
// most PanelWidth consecutive columns that share their rows below (parts of
// supernodes). A panel's columns are finished from its last to its first,
// each pushing its terms at once into the panel's earlier columns (which hold
// its row). Then the panel's terms go into each column j outside it that has
// rows in it, for all those rows k_1 > ... > k_c in one pass over j's rows
// below the panel: there every u_j(r) gains Z(r,k_q) L(k_q,j) for q = 1 .. c
// in turn, and the c sums u_j(k_q) of rows below k_q proceed side by side,
// each still adding its terms from the last row up. So the column is read
// once per panel rather than once per row, while each entry sees the terms of
// larger k first, as the reference gives them. The rows below a panel are
// shared by its columns; their values of Z lie side by side in panelBlock,
// found through rowInPanel. Columns wait in the list of the panel of their
// next row, headed at the panel's first column.
inline void InvertByPanels(const FactorStorage& factor, const InverseOnStructure& inverse,
                           const PanelInversionWork& work)
{
    const int n = factor.order;
    for (int k = 1; k <= n; ++k) {
        OneBased{work.panelFirst}[k] =
            k > 1 && k - OneBased{work.panelFirst}[k - 1] < PanelWidth && ContinuesColumn(factor, k - 1)
                ? OneBased{work.panelFirst}[k - 1]
                : k;
        OneBased{work.listHead}[k] = 0;
    }
    // Joins column j to the list of the panel of its entry m, unless that is
    // its own panel, whose pushes reach it column by column.
    auto joinListOfEntry = [&](int j, int m) {
        const int panel = OneBased{work.panelFirst}[factor.ColumnRows(j)[m]];
        OneBased{work.nextEntry}[j] = m;
        if (panel != OneBased{work.panelFirst}[j]) {
            OneBased{work.listNext}[j] = OneBased{work.listHead}[panel];
            OneBased{work.listHead}[panel] = j;
        }
    };
    for (int j = 1; j <= n; ++j) {
        if (factor.ColumnLength(j) > 0) {
            joinListOfEntry(j, factor.ColumnLength(j) - 1);
        }
    }

    int last = n;
    while (last >= 1) {
        const int first = OneBased{work.panelFirst}[last];
        const int width = last - first + 1;

        // The panel's columns, last first; each into the earlier ones, whose
        // row k is their entry k - j - 1.
        for (int k = last; k >= first; --k) {
            const double zkk = FinishColumn(factor, inverse, work.inverseColumn, k);
            for (int j = first; j < k; ++j) {
                const int entryOfK = k - j - 1;
                const int jLength = factor.ColumnLength(j);
                const double* const jValues = factor.ColumnValues(j);
                const int* const jRows = factor.ColumnRows(j);
                double* const u = inverse.offDiagonal + factor.ColumnOffset(j);
                const double lk = jValues[entryOfK];
                double sum = 0.0;
                for (int m = jLength - 1; m > entryOfK; --m) {
                    const double zr = OneBased{work.inverseColumn}[jRows[m]];
                    sum += zr * jValues[m];
                    u[m] += zr * lk;
                }
                sum += zkk * lk;
                u[entryOfK] = sum;
            }
        }

        // The rows below the panel (those of its last column) and their
        // values of Z, row after row, PanelWidth to a row.
        const int belowCount = factor.ColumnLength(last);
        const int* const below = factor.ColumnRows(last);
        for (int i = 0; i < belowCount; ++i) {
            OneBased{work.rowInPanel}[below[i]] = i;
        }
        for (int q = 0; q < width; ++q) {
            const double* const z = inverse.offDiagonal + factor.ColumnOffset(first + q) + (width - 1 - q);
            for (int i = 0; i < belowCount; ++i) {
                work.panelBlock[static_cast<long long>(i) * PanelWidth + q] = z[i];
            }
        }
        // The columns a narrower panel lacks hold zeros, which only the
        // lanes that are not used take up.
        for (int q = width; q < PanelWidth; ++q) {
            for (int i = 0; i < belowCount; ++i) {
                work.panelBlock[static_cast<long long>(i) * PanelWidth + q] = 0.0;
            }
        }

        int j = OneBased{work.listHead}[first];
        while (j != 0) {
            const int following = OneBased{work.listNext}[j];
            const int jLength = factor.ColumnLength(j);
            const double* const jValues = factor.ColumnValues(j);
            const int* const jRows = factor.ColumnRows(j);
            double* const u = inverse.offDiagonal + factor.ColumnOffset(j);
            // Rows k_1 > ... > k_c of the panel at entries top .. top - c + 1.
            const int top = OneBased{work.nextEntry}[j];
            int count = 0;
            double lk[PanelWidth];
            int panelColumn[PanelWidth];
            while (count < width && top - count >= 0 && jRows[top - count] >= first) {
                lk[count] = jValues[top - count];
                panelColumn[count] = jRows[top - count] - first;
                ++count;
            }
            double sum[PanelWidth];
            if (count == PanelWidth) {
                PushPanelOnVectors<true>(jRows, jValues, u, top, jLength, work, count, panelColumn, lk, sum);
            } else if (count >= VectorPushFrom) {
                PushPanelOnVectors<false>(jRows, jValues, u, top, jLength, work, count, panelColumn, lk, sum);
            } else {
                for (int q = 0; q < count; ++q) {
                    sum[q] = 0.0;
                }
                for (int m = jLength - 1; m > top; --m) {
                    const double* const zRow = PanelRow(work, jRows[m]);
                    const double lr = jValues[m];
                    double ur = u[m];
                    for (int q = 0; q < count; ++q) {
                        const double zr = zRow[panelColumn[q]];
                        sum[q] += zr * lr;
                        ur += zr * lk[q];
                    }
                    u[m] = ur;
                }
            }
            // The panel's rows themselves: row k_a ends the sum of its own
            // entry and is a row below k_q for q > a.
            for (int a = 0; a < count; ++a) {
                const int row = first + panelColumn[a];
                double ua = sum[a] + OneBased{inverse.diagonal}[row] * lk[a];
                for (int q = a + 1; q < count; ++q) {
                    const int column = first + panelColumn[q];
                    const double zr = (inverse.offDiagonal + factor.ColumnOffset(column))[row - column - 1];
                    sum[q] += zr * lk[a];
                    ua += zr * lk[q];
                }
                u[top - a] = ua;
            }
            if (top - count >= 0) {
                joinListOfEntry(j, top - count);
            }
            j = following;
        }
        last = first - 1;
    }
}

}  // namespace
