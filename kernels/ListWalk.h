#pragma once

#include "OneBased.h"

#include <cmath>

// The left-looking list walk that NumericFactorize and NumericFactorizeGrouped
// share. Every column i with an entry in row k waits in k's linked list (last
// joined, first walked); next(i) is the position of that entry. Before column
// k is scaled, each of them adds L(k,i) * L(k+1..n,i) into the row sums of
// updateSum and L(k,i)^2 into the pivot sum, and moves on to the list of its
// next row. All arrays are 1-based views of the kernels' arguments.
struct ListWalk {
    OneBased<const int> colStart;
    OneBased<const int> subStart;
    OneBased<const int> sub;
    OneBased<double> factor;
    OneBased<double> diag;
    OneBased<int> link;
    OneBased<int> next;
    OneBased<double> update;

    // Empty lists and row sums.
    void Start(int order) const
    {
        for (int v = 1; v <= order; ++v) {
            link[v] = 0;
            update[v] = 0.0;
        }
    }

    // Column i joins the list of row r, in front.
    void Join(int i, int r) const
    {
        link[i] = link[r];
        link[r] = i;
    }

    // Position in subscripts of the row of the entry at position p of column i.
    int RowPosition(int i, int p) const { return subStart[i] + (p - colStart[i]); }

    // Column k after its walk, squares the sum of the squares of its row's
    // entries in walk order: the pivot diag(k) - squares, one subtraction of
    // the whole sum; then each entry loses its whole update and is scaled by
    // the reciprocal of the root (not divided), its row sum cleared for the
    // next column, and the column joins the list of its first row. False,
    // with nothing changed, when the pivot is not greater than zero, NaN
    // included.
    bool FinishColumn(int k, double squares) const
    {
        const double pivot = diag[k] - squares;
        if (!(pivot > 0.0)) {
            return false;
        }
        const double root = std::sqrt(pivot);
        diag[k] = root;
        const double reciprocal = 1.0 / root;

        const int first = colStart[k];
        const int last = colStart[k + 1] - 1;
        if (first <= last) {
            next[k] = first;
            // The row of the entry at position q is sub[q + rowShift].
            const int rowShift = subStart[k] - first;
            Join(k, sub[first + rowShift]);
            for (int q = first; q <= last; ++q) {
                const int rho = sub[q + rowShift];
                factor[q] = (factor[q] - update[rho]) * reciprocal;
                update[rho] = 0.0;
            }
        }
        return true;
    }
};
