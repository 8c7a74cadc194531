#include "StructureCheck.h"

bool IsFactorStructure(int n, int factorNonzeros, int subscriptCount, const int* subscriptStart,
                       const int* columnStart, const int* subscripts, int* childHead, int* nextChild, int* marker)
{
    if (n < 1 || factorNonzeros < 0 || subscriptCount < 0 || columnStart[0] != 1 ||
        columnStart[n] != factorNonzeros + 1LL) {
        return false;
    }
    for (int k = 0; k < n; ++k) {
        if (columnStart[k + 1] < columnStart[k]) {
            return false;
        }
    }
    // Every stretch within the subscripts, its rows rising below the column.
    for (int k = 0; k < n; ++k) {
        const long long length = columnStart[k + 1] - static_cast<long long>(columnStart[k]);
        const long long first = subscriptStart[k];
        // An empty column's start is never read (the analysis leaves 0 there
        // when no column has rows).
        if (length > 0 ? first < 1 || first + length - 1 > subscriptCount : first < 0 || first > subscriptCount + 1LL) {
            return false;
        }
        long long previous = k + 1;  // the column itself, 1-based
        for (long long m = 0; m < length; ++m) {
            const int row = subscripts[first - 1 + m];
            if (row <= previous || row > n) {
                return false;
            }
            previous = row;
        }
        childHead[k] = 0;
    }
    if (subscriptStart[n] < 0 || subscriptStart[n] > subscriptCount + 1LL) {
        return false;
    }
    // The children of each column, by their first rows; then each child's
    // rows below its parent must be marked among the parent's.
    for (int k = n; k >= 1; --k) {
        if (columnStart[k] > columnStart[k - 1]) {
            const int parent = subscripts[subscriptStart[k - 1] - 1];  // its first row
            nextChild[k - 1] = childHead[parent - 1];
            childHead[parent - 1] = k;
        }
    }
    for (int row = 0; row < n; ++row) {
        marker[row] = 0;
    }
    // Row m of column k (1-based, m from 0), for a column that has it.
    const auto rowOf = [&](int k, int m) { return subscripts[subscriptStart[k - 1] - 1 + m]; };
    for (int parent = 1; parent <= n; ++parent) {
        const int parentLength = columnStart[parent] - columnStart[parent - 1];
        for (int m = 0; m < parentLength; ++m) {
            marker[rowOf(parent, m) - 1] = parent;
        }
        for (int child = childHead[parent - 1]; child != 0; child = nextChild[child - 1]) {
            const int length = columnStart[child] - columnStart[child - 1];
            for (int m = 1; m < length; ++m) {
                if (marker[rowOf(child, m) - 1] != parent) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool IsPermutation(int n, const int* ordering, int* seen)
{
    for (int i = 0; i < n; ++i) {
        seen[i] = 0;
    }
    for (int k = 0; k < n; ++k) {
        const int old = ordering[k];
        if (old < 1 || old > n || seen[old - 1] != 0) {
            return false;
        }
        seen[old - 1] = 1;
    }
    return true;
}
