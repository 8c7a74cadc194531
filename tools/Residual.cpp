/*
 * Measures how well x solves A x = b when only the upper triangle of A is stored, column by column
 * with 1-based indices and the diagonal last. RelativeResidual combines the product and the norms,
 * and each maximum goes through LargerOrNan so that a NaN reaches the result.
 */
#include "Residual.h"

#include <algorithm>
#include <cmath>

namespace {

double InfinityNorm(const double* v, int n)
{
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
        largest = LargerOrNan(largest, std::fabs(v[i]));
    }
    return largest;
}

}  // namespace

double LargerOrNan(double largest, double candidate)
{
    // From 2 and NaN the comparison is false and NaN is taken; from NaN and 5 the isnan test keeps
    // NaN.
    return candidate <= largest || std::isnan(largest) ? largest : candidate;
}

void MultiplySymmetric(const MatrixMarketMatrix& a, const double* x, double* y)
{
    std::fill(y, y + a.n, 0.0);
    for (int j = 0; j < a.n; ++j) {
        // Each column must hold its diagonal, as the last entry is used as such unchecked.
        const int diagonal = a.colptr[j + 1] - 1;
        double sum = 0.0;
        for (int p = a.colptr[j]; p < diagonal; ++p) {
            const int i = a.rowind[p] - 1;
            sum += a.values[p] * x[i];    // row j of A: a(j, i) = a(i, j)
            y[i] += a.values[p] * x[j];   // row i of A
        }
        y[j] += sum + a.values[diagonal] * x[j];
    }
}

double InfinityNorm(const MatrixMarketMatrix& a)
{
    std::vector<double> rowSum(static_cast<std::size_t>(a.n), 0.0);
    for (int j = 0; j < a.n; ++j) {
        const int diagonal = a.colptr[j + 1] - 1;
        for (int p = a.colptr[j]; p < diagonal; ++p) {
            rowSum[a.rowind[p] - 1] += std::fabs(a.values[p]);
            // An off-diagonal entry counts in two rows: diagonal 2, 3 with -1 beside it gives sums
            // 3 and 4.
            rowSum[j] += std::fabs(a.values[p]);
        }
        rowSum[j] += std::fabs(a.values[diagonal]);
    }
    double largest = 0.0;
    for (double sum : rowSum) {
        largest = LargerOrNan(largest, sum);
    }
    return largest;
}

double RelativeResidual(const MatrixMarketMatrix& a, double normA, const double* x, const double* b)
{
    std::vector<double> r(static_cast<std::size_t>(a.n));
    MultiplySymmetric(a, x, r.data());
    for (int i = 0; i < a.n; ++i) {
        r[i] -= b[i];
    }
    const double scale = normA * InfinityNorm(x, a.n) + InfinityNorm(b, a.n);
    const double residual = InfinityNorm(r.data(), a.n);
    // Avoids 0/0, which would report NaN for an exact zero solution.
    return scale == 0.0 && residual == 0.0 ? 0.0 : residual / scale;
}

double MaxErrorAgainstOnes(const double* x, int n)
{
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
        largest = LargerOrNan(largest, std::fabs(x[i] - 1.0));
    }
    return largest;
}
