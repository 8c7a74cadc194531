// Inputs the fuzzer turned up, reduced to small fixtures: matrices outside
// the input format that the solver must still read the documented way.
// Repeated pairs and entries of the lower triangle are accepted, each pair
// meaning A(i,j) = A(j,i) with the later entry in storage order winning; a
// diagonal entry stored before the last position is refused (3) by
// Factorize, Analyze and Refactorize alike.
// The solution is checked against a dense Cholesky of the matrix so read.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The symmetric matrix an input in the solver's format stands for, read entry
// by entry in storage order.
DenseMatrix AsRead(const UpperMatrix& a)
{
    DenseMatrix d(a.n);
    for (int j = 0; j < a.n; ++j) {
        for (int p = a.colptr[j]; p < a.colptr[j + 1]; ++p) {
            const int i = a.rowind[p] - 1;
            d(i, j) = a.values[p];
            d(j, i) = a.values[p];
        }
    }
    return d;
}

// Every off-diagonal entry of the grid Laplacian stored twice in its column,
// the first copy with a value that the second overrides.
UpperMatrix GridWithEveryPairTwice(int nx, int ny)
{
    const UpperMatrix grid = GridLaplacian2D(nx, ny);
    UpperMatrix m;
    m.n = grid.n;
    m.colptr.push_back(0);
    for (int j = 0; j < grid.n; ++j) {
        const int last = grid.colptr[j + 1] - 1;
        for (int p = grid.colptr[j]; p < last; ++p) {
            m.rowind.push_back(grid.rowind[p]);
            m.values.push_back(100.0);  // overridden below
        }
        for (int p = grid.colptr[j]; p <= last; ++p) {
            m.rowind.push_back(grid.rowind[p]);
            m.values.push_back(grid.values[p]);
        }
        m.colptr.push_back(m.Nonzeros());
    }
    return m;
}

// The grid Laplacian with every pair stored as well in the other triangle,
// in the column of its larger number, before that column's own entries.
UpperMatrix GridWithMirroredPairs(int nx, int ny)
{
    const UpperMatrix grid = GridLaplacian2D(nx, ny);
    std::vector<std::vector<int>> lowerRows(grid.n);
    for (int j = 0; j < grid.n; ++j) {
        for (int p = grid.colptr[j]; p < grid.colptr[j + 1] - 1; ++p) {
            lowerRows[grid.rowind[p] - 1].push_back(j + 1);  // pair (row, j+1) again in column row
        }
    }
    UpperMatrix m;
    m.n = grid.n;
    m.colptr.push_back(0);
    for (int j = 0; j < grid.n; ++j) {
        for (int row : lowerRows[j]) {
            m.rowind.push_back(row);
            m.values.push_back(-1.0);
        }
        for (int p = grid.colptr[j]; p < grid.colptr[j + 1]; ++p) {
            m.rowind.push_back(grid.rowind[p]);
            m.values.push_back(grid.values[p]);
        }
        m.colptr.push_back(m.Nonzeros());
    }
    return m;
}

struct Case {
    const char* what;
    UpperMatrix a;
    int result;
};

TEST(FuzzRegression, InputsOutsideTheFormatAreReadTheDocumentedWay)
{
    const Case cases[] = {
        // Full 3 x 3 with column 3 holding row 1 twice: A(1,3) = 1.5 wins.
        {"pair stored twice in a column", {3, {0, 1, 3, 6}, {1, 1, 2, 1, 1, 3}, {4, 1, 5, -7, 1.5, 6}}, 0},
        // Column 2 holds row 3 (lower triangle), column 3 holds row 2 again: the later, 2.5, wins.
        {"pair stored in both triangles", {3, {0, 1, 4, 7}, {1, 1, 3, 2, 1, 2, 3}, {4, 1, 9, 5, 1, 2.5, 6}}, 0},
        {"entry of the lower triangle alone", {3, {0, 1, 4, 6}, {1, 1, 3, 2, 1, 3}, {4, 1, 2, 5, 1, 6}}, 0},
        {"rows of a column not sorted", {3, {0, 1, 3, 6}, {1, 1, 2, 2, 1, 3}, {4, 1, 5, 2, 1, 6}}, 0},
        {"every pair of a 9 x 7 grid stored twice", GridWithEveryPairTwice(9, 7), 0},
        {"every pair of a 9 x 7 grid in both triangles", GridWithMirroredPairs(9, 7), 0},
        {"diagonal stored early as well", {3, {0, 1, 3, 6}, {1, 1, 2, 3, 1, 3}, {4, 1, 5, 6, 1, 6}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpperMatrix a = c.a;
        const UpperMatrix before = a;
        ZevraSparse s;
        ASSERT_EQ(s.Factorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data()), c.result);
        EXPECT_EQ(a.colptr, before.colptr);
        EXPECT_EQ(a.rowind, before.rowind);
        EXPECT_EQ(a.values, before.values);
        if (c.result != 0) {
            EXPECT_FALSE(s.IsFactorized());
            continue;
        }
        DenseMatrix lower;
        ASSERT_TRUE(DenseCholesky(AsRead(a), lower));
        std::vector<double> b(a.n);
        for (int i = 0; i < a.n; ++i) b[i] = 1.0 + i % 5;
        const std::vector<double> expected = DenseSolve(lower, b);
        std::vector<double> x = b;
        double* rhs = x.data();
        ASSERT_EQ(s.Solve(a.n, rhs), 0);
        for (int i = 0; i < a.n; ++i) {
            EXPECT_NEAR(x[i], expected[i], 1e-12 * (1.0 + std::abs(expected[i]))) << "i = " << i;
        }
    }
}

// A column that lists its diagonal twice: one answer from every path of the
// factorization, 3 (the ordering alone reads it as a self-loop),
// with the object as it was (an analysed and factorized one keeps solving
// with its factor) and the caller's arrays untouched.
TEST(FuzzRegression, RepeatedDiagonalIsRefusedEverywhere)
{
    UpperMatrix good = GridLaplacian2D(4, 3);
    UpperMatrix repeated = good;
    const int column = 6;
    repeated.rowind.insert(repeated.rowind.begin() + repeated.colptr[column - 1], column);
    repeated.values.insert(repeated.values.begin() + repeated.colptr[column - 1], 1.0);
    for (int j = column; j <= repeated.n; ++j) ++repeated.colptr[j];
    const UpperMatrix before = repeated;
    std::vector<double> b(good.n, 1.0);

    ZevraSparse s;
    ASSERT_EQ(s.Analyze(good.n, good.Nonzeros(), good.colptr.data(), good.rowind.data(), nullptr), 0);
    ASSERT_EQ(s.Refactorize(good.n, good.Nonzeros(), good.colptr.data(), good.rowind.data(), good.values.data()),
              0);
    std::vector<double> x = b;
    double* rhs = x.data();
    ASSERT_EQ(s.Solve(good.n, rhs), 0);
    UpperMatrix& a = repeated;
    EXPECT_EQ(s.Factorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data()), 3);
    EXPECT_EQ(s.Analyze(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), nullptr), 3);
    EXPECT_EQ(s.Refactorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data()), 3);
    EXPECT_EQ(a.colptr, before.colptr);
    EXPECT_EQ(a.rowind, before.rowind);
    EXPECT_EQ(a.values, before.values);
    std::vector<double> again = b;
    rhs = again.data();
    ASSERT_EQ(s.Solve(good.n, rhs), 0);
    EXPECT_EQ(again, x);
}

}  // namespace
