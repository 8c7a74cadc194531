/*
 * Computes the inverse of a matrix in two independent ways, from a dense Cholesky factorization
 * and from a given sparse factor, and packs the entries on the factor's structure into one array.
 * Dense indices count from 0, the factor's columns and rows from 1.
 */
#include "InverseReference.h"

DenseMatrix DenseInverse(const DenseMatrix& a)
{
    DenseMatrix lower;
    if (!DenseCholesky(a, lower)) {
        return DenseMatrix();
    }
    const int n = a.n;
    DenseMatrix inverse(n);
    for (int c = 0; c < n; ++c) {
        std::vector<double> unit(n, 0.0);
        unit[c] = 1.0;
        const std::vector<double> column = DenseSolve(lower, unit);
        for (int i = 0; i < n; ++i) {
            inverse(i, c) = column[i];
        }
    }
    return inverse;
}

DenseMatrix RecurrenceOnDense(const FactorStorage& factor)
{
    const int n = factor.order;
    DenseMatrix z(n);
    // Column j reads Z only at pairs of its own rows, which all lie beyond j, so going downwards
    // finds them finished.
    for (int j = n; j >= 1; --j) {
        const int length = factor.ColumnLength(j);
        std::vector<int> rows(length);  // 0-based
        std::vector<double> l(length);
        for (int m = 0; m < length; ++m) {
            rows[m] = factor.RowOf(j, m) - 1;
            l[m] = factor.ValueOf(j, m);
        }
        const double pivot = factor.diagonal[j - 1];
        std::vector<double> column(length);
        for (int a = 0; a < length; ++a) {
            double u = 0.0;
            for (int b = length - 1; b >= 0; --b) {
                u += z(rows[a], rows[b]) * l[b];
            }
            column[a] = -(u / pivot);
        }
        double t = 0.0;
        for (int a = length - 1; a >= 0; --a) {
            // Both triangles are written because later columns read z(rows[a], rows[b]) with
            // either index the larger.
            z(rows[a], j - 1) = column[a];
            z(j - 1, rows[a]) = column[a];
            t += l[a] * column[a];
        }
        z(j - 1, j - 1) = (1.0 / pivot - t) / pivot;
    }
    return z;
}

std::vector<double> OnStructure(const FactorStorage& factor, const DenseMatrix& z)
{
    const int n = factor.order;
    std::vector<double> entries(static_cast<std::size_t>(factor.factorNonzeros) + n);
    for (int j = 1; j <= n; ++j) {
        for (int m = 0; m < factor.ColumnLength(j); ++m) {
            entries[factor.columnStart[j - 1] - 1 + m] = z(factor.RowOf(j, m) - 1, j - 1);
        }
        // With 5 off-diagonal entries and n = 4 the array has 9 elements, and the diagonal of
        // column 1 lands at index 5.
        entries[factor.factorNonzeros + j - 1] = z(j - 1, j - 1);
    }
    return entries;
}
