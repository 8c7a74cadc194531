#include "CholeskyKernels.h"
#include "EliminationReference.h"
#include "KernelPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One random sparse symmetric matrix in the input format, with the traits the
// kernels must cope with: entries shuffled within their columns, some pairs
// stored in the lower triangle, some stored twice (the value visited later is
// the one that counts), and an ordering that is random, reversed or the identity.
struct RandomCase {
    std::uint32_t seed;
    std::string description;
    UpperMatrix a;
    DenseMatrix dense;  // the matrix the stored entries define
    std::vector<int> perm;
};

RandomCase MakeCase(std::uint32_t seed)
{
    std::mt19937 random(seed);
    auto below = [&random](int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); };
    std::uniform_real_distribution<double> unit(-1.0, 1.0);

    RandomCase c;
    c.seed = seed;
    const int sizeClass = seed % 5;
    const int n = sizeClass < 2 ? 1 + below(8) : sizeClass < 4 ? 9 + below(52) : 61 + below(240);
    const bool banded = below(3) == 0;
    const int bandwidth = 1 + below(std::max(1, n / 6 + 1));
    const double density = std::min(1.0, (0.5 + 4.0 * unit(random) * unit(random) + 2.0) / n);

    // Off-diagonal entries, each listed in the column that stores it.
    std::vector<std::vector<std::pair<int, double>>> columns(n + 1);
    int stored = 0;
    for (int j = 2; j <= n; ++j) {
        for (int i = 1; i < j; ++i) {
            const bool present = banded ? (j - i <= bandwidth && below(10) < 8) : unit(random) < 2.0 * density - 1.0;
            if (!present) {
                continue;
            }
            const int copies = below(10) == 0 ? 2 : 1;
            for (int copy = 0; copy < copies; ++copy) {
                const bool lower = below(8) == 0;
                columns[lower ? i : j].push_back({lower ? j : i, unit(random)});
                ++stored;
            }
        }
    }
    for (auto& column : columns) {
        std::shuffle(column.begin(), column.end(), random);
    }

    // The dense matrix, in the order the entries are visited; a diagonal above
    // each row's sum of magnitudes keeps it well conditioned.
    c.dense = DenseMatrix(n);
    for (int j = 1; j <= n; ++j) {
        for (const auto& [row, value] : columns[j]) {
            c.dense(row - 1, j - 1) = value;
            c.dense(j - 1, row - 1) = value;
        }
    }
    for (int i = 0; i < n; ++i) {
        double rowSum = 0.0;
        for (int j = 0; j < n; ++j) {
            rowSum += i == j ? 0.0 : std::fabs(c.dense(i, j));
        }
        c.dense(i, i) = rowSum + 1.5 + 0.5 * unit(random);
    }
    c.a.n = n;
    c.a.colptr.push_back(0);
    for (int j = 1; j <= n; ++j) {
        for (const auto& [row, value] : columns[j]) {
            c.a.rowind.push_back(row);
            c.a.values.push_back(value);
        }
        c.a.rowind.push_back(j);
        c.a.values.push_back(c.dense(j - 1, j - 1));
        c.a.colptr.push_back(c.a.Nonzeros());
    }

    c.perm = IdentityPermutation(n);
    const int ordering = below(10);
    if (ordering == 0) {
        std::reverse(c.perm.begin(), c.perm.end());
    } else if (ordering > 3) {
        std::shuffle(c.perm.begin(), c.perm.end(), random);
    }

    std::ostringstream text;
    text << "seed " << seed << ": n " << n << (banded ? ", banded width " : ", random density ")
         << (banded ? bandwidth : density) << ", " << stored << " stored off-diagonal entries, ordering "
         << (ordering == 0 ? "reversed" : ordering <= 3 ? "identity" : "random");
    c.description = text.str();
    return c;
}

// The adjacency lists as the entries define them, in the order they are met.
std::vector<std::vector<int>> ExpectedNeighbours(const UpperMatrix& a)
{
    std::vector<std::vector<int>> lists(a.n + 1);
    for (int j = 1; j <= a.n; ++j) {
        for (int p = a.colptr[j - 1]; p < a.colptr[j] - 1; ++p) {
            lists[j].push_back(a.rowind[p]);
            lists[a.rowind[p]].push_back(j);
        }
    }
    return lists;
}

DenseMatrix Permuted(const DenseMatrix& a, const std::vector<int>& perm)
{
    DenseMatrix p(a.n);
    for (int i = 0; i < a.n; ++i) {
        for (int j = 0; j < a.n; ++j) {
            p(i, j) = a(perm[i] - 1, perm[j] - 1);
        }
    }
    return p;
}

double MaxNorm(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v) {
        m = std::max(m, std::fabs(x));
    }
    return m;
}

void CheckCase(const RandomCase& c)
{
    SCOPED_TRACE(c.description);
    const int n = c.a.n;

    // Adjacency: every stored off-diagonal entry in both lists, in the order met.
    const Adjacency adjacency = AdjacencyOf(c.a);
    const std::vector<std::vector<int>> neighbours = ExpectedNeighbours(c.a);
    ASSERT_EQ(adjacency.start.front(), 1);
    ASSERT_EQ(adjacency.count, adjacency.start.back() - 1);
    for (int v = 1; v <= n; ++v) {
        ASSERT_EQ(std::vector<int>(adjacency.list.begin() + adjacency.start[v - 1] - 1,
                                   adjacency.list.begin() + adjacency.start[v] - 1),
                  neighbours[v])
            << "node " << v;
    }

    // Symbolic: the rows of plain elimination, with shared runs inside the capacity.
    const std::vector<std::vector<int>> rows = EliminationStructure(n, OffDiagonalPairs(c.a), c.perm);
    int offDiagonal = 0;
    for (const auto& column : rows) {
        offDiagonal += static_cast<int>(column.size());
    }
    KernelFactor f = SymbolicOf(n, adjacency, c.perm, std::max(offDiagonal, 1));
    ASSERT_EQ(f.symbolicStatus, 0);
    ASSERT_EQ(f.factorNonzeros, offDiagonal);
    ASSERT_LE(f.subscriptCount, offDiagonal);
    ASSERT_EQ(f.columnStart.front(), 1);
    EXPECT_EQ(f.subscriptStart[n - 1], f.subscriptCount);
    EXPECT_EQ(f.subscriptStart[n], f.subscriptCount);
    for (int k = 1; k <= n; ++k) {
        const int length = f.columnStart[k] - f.columnStart[k - 1];
        ASSERT_GE(length, 0) << "column " << k;
        if (length > 0) {
            ASSERT_GE(f.subscriptStart[k - 1], 1) << "column " << k;
            ASSERT_LE(f.subscriptStart[k - 1] + length - 1, f.subscriptCount) << "column " << k;
        }
        ASSERT_EQ(f.Rows(k), rows[k - 1]) << "column " << k;
    }

    // The capacity it reports is exactly enough.
    const KernelFactor exact = SymbolicOf(n, adjacency, c.perm, f.subscriptCount);
    EXPECT_EQ(exact.symbolicStatus, 0);
    EXPECT_EQ(exact.columnStart, f.columnStart);
    EXPECT_EQ(exact.subscriptStart, f.subscriptStart);
    if (f.subscriptCount > 0) {
        EXPECT_EQ(SymbolicOf(n, adjacency, c.perm, f.subscriptCount - 1).symbolicStatus, 1);
    }

    // Numeric and solve against a dense Cholesky of the permuted matrix.
    LoadAndFactor(c.a, f);
    ASSERT_EQ(f.loadStatus, 0);
    ASSERT_EQ(f.numericStatus, 0);
    DenseMatrix lower;
    ASSERT_TRUE(DenseCholesky(Permuted(c.dense, c.perm), lower));

    const int rhsCount = 3;
    std::mt19937 random(c.seed + 1);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> block(static_cast<std::size_t>(n) * rhsCount);
    std::generate(block.begin(), block.end(), [&] { return unit(random); });
    std::vector<double> together = block;
    SolveWithKernels(f, together, rhsCount);
    for (int r = 0; r < rhsCount; ++r) {
        const std::vector<double> b(block.begin() + r * n, block.begin() + (r + 1) * n);
        std::vector<double> alone = b;
        SolveWithKernels(f, alone, 1);
        const std::vector<double> reference = DenseSolve(lower, b);
        std::vector<double> error(n);
        for (int i = 0; i < n; ++i) {
            error[i] = alone[i] - reference[i];
        }
        EXPECT_LE(MaxNorm(error), 1e-14 * MaxNorm(reference)) << "right-hand side " << r;
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(together[r * n + i], alone[i]) << "right-hand side " << r << ", entry " << i + 1;
        }
    }
}

TEST(KernelProperty, RandomStructuresFactorAndSolveLikeDenseElimination)
{
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        CheckCase(MakeCase(seed));
        if (HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace
