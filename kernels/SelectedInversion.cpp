#include "FactorPartKernels.h"

// The entries of Z = (L L^T)^-1 on the structure of L by the recurrence of
// Takahashi, Erisman and Tinney, columns j from n down to 1, R the rows of
// column j:
//
//   Z(R,j) = -Z(R,R) L(R,j) / L(j,j),   Z(j,j) = (1 / L(j,j) - L(R,j)^T Z(R,j)) / L(j,j)
//
// (the second is 1/L(j,j)^2 - L(R,j)^T Z(R,j) / L(j,j)). The order of the
// arithmetic, which fixes every bit:
// - u(r) = (Z(R,R) L(R,j))(r) for r in R is the sum over k in R, from the
//   largest k to the smallest, of Z(r,k) * L(k,j), added one term at a time
//   to 0.0; then Z(r,j) = -(u(r) / L(j,j)).
// - Z(j,j) takes the sum over r in R, from the largest r to the smallest, of
//   L(r,j) * Z(r,j), added one term at a time to 0.0.
//
// Z(R,R) lies in the structure of L (it is closed), and the sums are pushed
// rather than gathered: once column k of Z is final it is spread by row into
// inverseColumn, and each column j with an entry in row k gets its terms for
// k: u_j(k) starts as Z(r,k) L(r,j) over the rows r > k of column j, largest
// first, then Z(k,k) L(k,j); every such u_j(r) gains Z(r,k) L(k,j). The
// columns with an entry in row k are found without a search through linked
// lists, as NumericFactorize finds them but walking each column's rows from
// the last up: a column sits in the list of the row it meets next. Column k
// is final when k is reached, since all its terms come from rows > k. Each
// u_j(r) is kept where Z(r,j) will be, first written when row r is reached
// (before any other term arrives), so Z needs no clearing.
void SelectedInversion(const FactorStorage& factor, const InverseOnStructure& inverse,
                       const SelectedInversionWork& work)
{
    const int n = factor.order;
    for (int r = 1; r <= n; ++r) {
        OneBased{work.listHead}[r] = 0;
    }
    for (int j = 1; j <= n; ++j) {
        const int length = factor.ColumnLength(j);
        if (length > 0) {
            const int lastRow = factor.ColumnRows(j)[length - 1];
            OneBased{work.nextEntry}[j] = length - 1;
            OneBased{work.listNext}[j] = OneBased{work.listHead}[lastRow];
            OneBased{work.listHead}[lastRow] = j;
        }
    }

    for (int k = n; k >= 1; --k) {
        // Column k from its sums, the rows from the last up.
        const int length = factor.ColumnLength(k);
        const double* const values = factor.ColumnValues(k);
        const int* const rows = factor.ColumnRows(k);
        double* const z = inverse.offDiagonal + factor.ColumnOffset(k);
        const double pivot = factor.Diagonal(k);
        double dot = 0.0;
        for (int m = length - 1; m >= 0; --m) {
            z[m] = -(z[m] / pivot);
            dot += values[m] * z[m];
            OneBased{work.inverseColumn}[rows[m]] = z[m];
        }
        const double zkk = (1.0 / pivot - dot) / pivot;
        OneBased{inverse.diagonal}[k] = zkk;

        // Its terms into the columns that have row k; each moves on to the
        // list of the row above.
        int j = OneBased{work.listHead}[k];
        while (j != 0) {
            const int following = OneBased{work.listNext}[j];
            const int entryOfK = OneBased{work.nextEntry}[j];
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
            if (entryOfK > 0) {
                const int above = jRows[entryOfK - 1];
                OneBased{work.nextEntry}[j] = entryOfK - 1;
                OneBased{work.listNext}[j] = OneBased{work.listHead}[above];
                OneBased{work.listHead}[above] = j;
            }
            j = following;
        }
    }
}
