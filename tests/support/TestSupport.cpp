/*
 * Builds symmetric test matrices as upper triangles in compressed columns and checks solutions
 * with plain dense arithmetic. The grid generators list each node's lower-numbered neighbours and
 * share one assembler, while the random generator fills a dense matrix and converts it. DenseSolve
 * needs the factor of a DenseCholesky call that returned true, because it divides by the diagonal.
 * No function keeps state between calls, so a seed fixes the random matrix within one build.
 */
#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <random>

UpperMatrix UpperFromDense(const DenseMatrix& dense)
{
    UpperMatrix m;
    m.n = dense.n;
    m.colptr.push_back(0);
    for (int j = 0; j < dense.n; ++j) {
        for (int i = 0; i < j; ++i) {
            if (dense(i, j) != 0.0) {
                m.rowind.push_back(i + 1);
                m.values.push_back(dense(i, j));
            }
        }
        // The diagonal is stored even when it is zero, so no column is empty and its last entry is
        // the pivot. For the dense rows (4, 1) and (1, 3) the result is colptr 0, 1, 3, rowind 1,
        // 1, 2 and values 4, 1, 3.
        m.rowind.push_back(j + 1);
        m.values.push_back(dense(j, j));
        m.colptr.push_back(m.Nonzeros());
    }
    return m;
}

DenseMatrix DenseFromUpper(const UpperMatrix& upper)
{
    DenseMatrix d(upper.n);
    for (int j = 0; j < upper.n; ++j) {
        for (int p = upper.colptr[j]; p < upper.colptr[j + 1]; ++p) {
            const int i = upper.rowind[p] - 1;
            // Both triangles are written; on the diagonal the two writes hit the same element. A
            // repeated entry would replace the earlier one here, whereas Multiply would add both.
            d(i, j) = upper.values[p];
            d(j, i) = upper.values[p];
        }
    }
    return d;
}

DenseMatrix Permuted(const DenseMatrix& a, const std::vector<int>& perm)
{
    DenseMatrix p(a.n);
    for (int i = 0; i < a.n; ++i) {
        for (int j = 0; j < a.n; ++j) {
            // With perm = 3, 1, 2, entry (0, 1) of the result is a(2, 0).
            p(i, j) = a(perm[i] - 1, perm[j] - 1);
        }
    }
    return p;
}

namespace {

// Assembles the upper triangle from a list of neighbours per node: every
// edge gets -1, every diagonal its degree plus a shift.
UpperMatrix FromNeighbours(const std::vector<std::vector<int>>& lower, double shift)
{
    const int n = static_cast<int>(lower.size());
    std::vector<int> degree(n, 0);
    for (int j = 0; j < n; ++j) {
        for (int i : lower[j]) {
            // An edge is listed once, at its higher-numbered node, so both ends are counted here.
            // The diagonal then exceeds the sum of the off-diagonal magnitudes in its row by
            // shift, which makes the matrix positive definite for a positive shift.
            ++degree[i];
            ++degree[j];
        }
    }
    UpperMatrix m;
    m.n = n;
    m.colptr.push_back(0);
    for (int j = 0; j < n; ++j) {
        for (int i : lower[j]) {
            m.rowind.push_back(i + 1);
            m.values.push_back(-1.0);
        }
        m.rowind.push_back(j + 1);
        m.values.push_back(degree[j] + shift);
        m.colptr.push_back(m.Nonzeros());
    }
    return m;
}

}  // namespace

UpperMatrix GridLaplacian2D(int nx, int ny, bool ninePoint)
{
    std::vector<std::vector<int>> earlier(static_cast<std::size_t>(nx) * ny);
    auto id = [nx](int x, int y) { return y * nx + x; };
    for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
            std::vector<int>& list = earlier[id(x, y)];
            // The pushes go in increasing node number, which keeps the rows of a column ascending
            // with the diagonal last. On a grid with nx = 3, node (1, 1) is number 4 and gets 0,
            // 1, 2, 3 with nine points, or 1, 3 with five.
            if (ninePoint && y > 0 && x > 0) list.push_back(id(x - 1, y - 1));
            if (y > 0) list.push_back(id(x, y - 1));
            if (ninePoint && y > 0 && x + 1 < nx) list.push_back(id(x + 1, y - 1));
            if (x > 0) list.push_back(id(x - 1, y));
        }
    }
    return FromNeighbours(earlier, 0.5);
}

UpperMatrix GridLaplacian3D(int nx, int ny, int nz)
{
    std::vector<std::vector<int>> earlier(static_cast<std::size_t>(nx) * ny * nz);
    auto id = [nx, ny](int x, int y, int z) { return (z * ny + y) * nx + x; };
    for (int z = 0; z < nz; ++z) {
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) {
                std::vector<int>& list = earlier[id(x, y, z)];
                // The z neighbour has the lowest number and the x neighbour the highest, so rows
                // ascend here too: in a 3 x 3 x 3 grid node 13 gets 4, 10, 12.
                if (z > 0) list.push_back(id(x, y, z - 1));
                if (y > 0) list.push_back(id(x, y - 1, z));
                if (x > 0) list.push_back(id(x - 1, y, z));
            }
        }
    }
    return FromNeighbours(earlier, 0.5);
}

UpperMatrix RandomSpd(int n, double density, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    DenseMatrix d(n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            // The second number is drawn only for an entry that is kept, so changing the density
            // also changes the values that follow for the same seed.
            if (unit(random) < density) {
                const double v = unit(random) * 2.0 - 1.0;
                d(i, j) = v;
                d(j, i) = v;
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        double rowSum = 0.0;
        for (int j = 0; j < n; ++j) {
            if (j != i) rowSum += std::fabs(d(i, j));
        }
        // Each diagonal exceeds its row's off-diagonal sum by at least 1, and this strict
        // dominance guarantees positive definiteness.
        d(i, i) = rowSum + 1.0 + unit(random);
    }
    return UpperFromDense(d);
}

UpperMatrix ScheduledFixture() { return RandomSpd(2200, 0.004, 23); }

bool DenseCholesky(const DenseMatrix& a, DenseMatrix& lower)
{
    const int n = a.n;
    lower = DenseMatrix(n);
    for (int j = 0; j < n; ++j) {
        double d = a(j, j);
        for (int k = 0; k < j; ++k) {
            d -= lower(j, k) * lower(j, k);
        }
        // Written as a negation so that a NaN pivot is rejected as well. On failure the columns
        // before j stay filled and the rest are zero.
        if (!(d > 0.0)) {
            return false;
        }
        lower(j, j) = std::sqrt(d);
        for (int i = j + 1; i < n; ++i) {
            double s = a(i, j);
            for (int k = 0; k < j; ++k) {
                s -= lower(i, k) * lower(j, k);
            }
            lower(i, j) = s / lower(j, j);
        }
    }
    return true;
}

std::vector<double> DenseSolve(const DenseMatrix& lower, const std::vector<double>& b)
{
    const int n = lower.n;
    std::vector<double> x(b);
    // Forward substitution in place: x[k] for k < i is already final when row i uses it.
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k) {
            x[i] -= lower(i, k) * x[k];
        }
        x[i] /= lower(i, i);
    }
    for (int i = n - 1; i >= 0; --i) {
        // Row i of the transpose is column i of lower, hence the swapped indices; going downwards,
        // the later unknowns are already solved.
        for (int k = i + 1; k < n; ++k) {
            x[i] -= lower(k, i) * x[k];
        }
        x[i] /= lower(i, i);
    }
    return x;
}

std::vector<double> Multiply(const UpperMatrix& a, const std::vector<double>& x)
{
    std::vector<double> y(a.n, 0.0);
    for (int j = 0; j < a.n; ++j) {
        for (int p = a.colptr[j]; p < a.colptr[j + 1]; ++p) {
            const int i = a.rowind[p] - 1;
            y[i] += a.values[p] * x[j];
            // An off-diagonal entry stands for two positions, the diagonal for one, which must not
            // be added twice.
            if (i != j) {
                y[j] += a.values[p] * x[i];
            }
        }
    }
    return y;
}

double RelativeResidual(const UpperMatrix& a, const std::vector<double>& x, const std::vector<double>& b)
{
    const std::vector<double> ax = Multiply(a, x);
    std::vector<double> rowSums(a.n, 0.0);
    for (int j = 0; j < a.n; ++j) {
        for (int p = a.colptr[j]; p < a.colptr[j + 1]; ++p) {
            const int i = a.rowind[p] - 1;
            rowSums[i] += std::fabs(a.values[p]);
            if (i != j) rowSums[j] += std::fabs(a.values[p]);
        }
    }
    double normA = 0.0, normX = 0.0, normB = 0.0, normR = 0.0;
    for (int i = 0; i < a.n; ++i) {
        normA = std::max(normA, rowSums[i]);
        normX = std::max(normX, std::fabs(x[i]));
        normB = std::max(normB, std::fabs(b[i]));
        normR = std::max(normR, std::fabs(ax[i] - b[i]));
    }
    // Scaling x and b by the same factor leaves the quotient unchanged apart from rounding.
    return normR / (normA * normX + normB);
}
