#pragma once

#include "OneBased.h"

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
// from columnStart, never from neighbouring subscriptStart values. For a
// column without entries subscriptStart(k) may be 0, so its rows are never
// addressed.
//
// The kernels read the storage through two views: FactorStructure, the
// structure of L (every array read only), and FactorValueArrays, the values,
// writable (FactorValuesView) for the loaders and the numeric kernels, read
// only (ConstFactorValuesView) for the solves.

// The rows of column k, counted from 0, for handing on to a routine: the
// stretch at subscripts(subscriptStart(k)). A column without entries may
// have position 0; it gets an address inside subscripts that nothing reads.
inline const int* RowsOfColumn(OneBased<const int> subscriptStart, OneBased<const int> subscripts, int k)
{
    return subscripts.At(subscriptStart[k] > 0 ? subscriptStart[k] : 1);
}

// The structure of L as the symbolic phase leaves it, read only.
struct FactorStructure {
    int order = 0;
    int factorNonzeros = 0;
    int subscriptCount = 0;
    OneBased<const int> perm;
    OneBased<const int> invPerm;
    OneBased<const int> columnStart;
    OneBased<const int> subscriptStart;
    OneBased<const int> subscripts;

    // len(k), the off-diagonal entries of column k.
    int ColumnLength(int k) const { return columnStart[k + 1] - columnStart[k]; }
    // Row of the m-th off-diagonal entry of column k (m counted from 0).
    int RowOf(int k, int m) const { return subscripts[subscriptStart[k] + m]; }
    // Position in subscripts of the row of the entry at position p of column k.
    int RowPosition(int k, int p) const { return subscriptStart[k] + (p - columnStart[k]); }
    // The rows of column k, counted from 0 (RowsOfColumn).
    const int* RowsOf(int k) const { return RowsOfColumn(subscriptStart, subscripts, k); }

    // The view of arrays counted from 0, given by their first elements
    // (perm and invPerm may be null where no kernel reads them).
    static FactorStructure Of(int order, int factorNonzeros, int subscriptCount, const int* perm,
                              const int* invPerm, const int* columnStart, const int* subscriptStart,
                              const int* subscripts)
    {
        FactorStructure s;
        s.order = order;
        s.factorNonzeros = factorNonzeros;
        s.subscriptCount = subscriptCount;
        s.perm = OneBased<const int>(perm);
        s.invPerm = OneBased<const int>(invPerm);
        s.columnStart = OneBased<const int>(columnStart);
        s.subscriptStart = OneBased<const int>(subscriptStart);
        s.subscripts = OneBased<const int>(subscripts);
        return s;
    }
};

// Whether the structure keeps the addressing rule and what the kernels rely
// on with it: columnStart(1) = 1, never decreasing, columnStart(n + 1) =
// factorNonzeros + 1; the rows of every column strictly increasing within
// k + 1 .. n, from a stretch inside positions 1 .. subscriptCount. It walks
// every entry: a check for ZEVRA_ASSERT.
inline bool FollowsAddressingRule(const FactorStructure& structure)
{
    const int n = structure.order;
    if (structure.columnStart[1] != 1 || structure.columnStart[n + 1] != structure.factorNonzeros + 1) {
        return false;
    }
    for (int k = 1; k <= n; ++k) {
        const int length = structure.ColumnLength(k);
        if (length < 0) {
            return false;
        }
        if (length == 0) {
            continue;
        }
        const int first = structure.subscriptStart[k];
        if (first < 1 || first + static_cast<long long>(length) - 1 > structure.subscriptCount) {
            return false;
        }
        int previous = k;
        for (int m = 0; m < length; ++m) {
            const int row = structure.RowOf(k, m);
            if (row <= previous || row > n) {
                return false;
            }
            previous = row;
        }
    }
    return true;
}

// The values of L: factorValues(p) for the positions of columnStart, and the
// diagonal. Value is double (writable) or const double (read only).
template <class Value>
struct FactorValueArrays {
    OneBased<Value> factorValues;
    OneBased<Value> diagonal;

    FactorValueArrays() = default;
    FactorValueArrays(Value* factorValues, Value* diagonal) : factorValues(factorValues), diagonal(diagonal) {}
    template <class Other>
    FactorValueArrays(const FactorValueArrays<Other>& other) : factorValues(other.factorValues), diagonal(other.diagonal)
    {
    }
};

using FactorValuesView = FactorValueArrays<double>;
using ConstFactorValuesView = FactorValueArrays<const double>;

// The storage as a solver object holds it: its sizes and the arrays, 0-based
// pointers to the first element (null until allocated).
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

    FactorStructure Structure() const
    {
        return FactorStructure::Of(order, factorNonzeros, subscriptCount, perm, invPerm, columnStart,
                                   subscriptStart, subscripts);
    }
    FactorValuesView Values() const { return FactorValuesView(factorValues, diagonal); }
};

