#pragma once

// The compressed factor storage of P A P^T = L L^T, as the kernels and the
// solver object share it. All contents are 1-based: entry k of a list lives in
// element k - 1, and every stored row, column or position is such a number.
//
//   perm(k)            old number of new equation k      invPerm(perm(k)) = k
//   columnStart(k)     position in factorValues of the first off-diagonal
//                      entry of column k; len(k) = columnStart(k+1) - columnStart(k)
//   subscriptStart(k)  position in subscripts of the row of that entry
//   subscripts         row numbers in stretches that columns share; a column
//                      may start inside the stretch of an earlier one
//   diagonal(k)        L(k,k)
//
// Addressing rule: the entry at position columnStart(k) + m, m < len(k), lies
// in row subscripts(subscriptStart(k) + m). A column's length always comes
// from columnStart, never from neighbouring subscriptStart values.
struct FactorStorage {
    int order = 0;
    int factorNonzeros = 0;
    int subscriptCount = 0;
    int* perm = nullptr;
    int* invPerm = nullptr;
    int* subscriptStart = nullptr;
    int* subscripts = nullptr;
    int* columnStart = nullptr;
    double* factorValues = nullptr;
    double* diagonal = nullptr;

    int ColumnLength(int k) const { return columnStart[k] - columnStart[k - 1]; }
    // Row of the m-th off-diagonal entry of column k (m counted from 0).
    int RowOf(int k, int m) const { return subscripts[subscriptStart[k - 1] + m - 1]; }
    double ValueOf(int k, int m) const { return factorValues[columnStart[k - 1] + m - 1]; }

    // Column k as 0-based arrays of its ColumnLength(k) entries: element m of
    // the off-diagonal values and of the rows is the m-th entry. ColumnOffset
    // is where the column starts in any array laid out as factorValues.
    int ColumnOffset(int k) const { return columnStart[k - 1] - 1; }
    const double* ColumnValues(int k) const { return factorValues + ColumnOffset(k); }
    // A column without entries may keep any subscriptStart, so it gets the
    // start of subscripts rather than a pointer formed from that value.
    const int* ColumnRows(int k) const
    {
        return ColumnLength(k) > 0 ? subscripts + (subscriptStart[k - 1] - 1) : subscripts;
    }
    double Diagonal(int k) const { return diagonal[k - 1]; }
};

// Entry k of a 1-based list held from element 0 of list: the one accessor
// through which the kernels that take a FactorStorage read and write vectors
// indexed by row or column numbers.
template <class T>
inline T& OneBased(T* list, int k)
{
    return list[k - 1];
}
