/*
 * Runs the kernel SolveFactored on small factors and compares its results with expected solutions.
 * Solve hands the kernel a private copy of the factor and returns the solved block, which
 * ExpectSameBits checks entry by entry. The expected values come from formulas written in the
 * order of the kernel's divisions, or from ReferenceSolve, which replays the substitutions on the
 * same storage. FactorOf supplies larger factors, built by the other kernels under a shuffled
 * ordering.
 */
#include "CholeskyKernels.h"
#include "KernelPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// A factor in the compressed storage, solved for one block of right-hand sides.
struct Factor {
    int n;
    // Positions are 1-based with n + 1 entries: column j holds columnStart[j] - columnStart[j - 1]
    // values, so {1, 3, 4, 4} means 2, 1 and 0.
    std::vector<int> columnStart;
    // Kept apart from columnStart so that columns can share row numbers: with {1, 2, 2, 2} and
    // rows {2, 3}, column 2 starts at the second entry and reuses row 3 of column 1.
    std::vector<int> subscriptStart;
    std::vector<int> subscripts;
    std::vector<double> factorValues;
    std::vector<double> diagonal;
};

std::vector<double> Solve(const Factor& factor, std::vector<double> block, int rhsCount)
{
    // The kernel takes non-const pointers, so it works on a copy and the caller's factor can serve
    // several solves.
    Factor f = factor;
    SolveFactored(&f.n, &rhsCount, f.columnStart.data(), f.factorValues.data(), f.subscriptStart.data(),
                  f.subscripts.data(), f.diagonal.data(), block.data());
    return block;
}

void ExpectSameBits(const std::vector<double>& actual, const std::vector<double>& expected)
{
    // A size mismatch leaves this helper before the loop could index past the shorter vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // NaN compares unequal to itself, hence the separate test; 0.0 and -0.0 count as equal
        // here.
        EXPECT_TRUE(actual[i] == expected[i] || (std::isnan(actual[i]) && std::isnan(expected[i])))
            << "entry " << i << ": " << actual[i] << " instead of " << expected[i];
    }
}

const double kL = 0.1, kB1 = 1.0, kB2 = 2.0;

TEST(SolveFactored, WorkedExamples)
{
    struct Case {
        const char* what;
        Factor factor;
        std::vector<double> block;
        int rhsCount;
        std::vector<double> solution;
    };
    // n = 2 with L(2,1) = l: y1 = b1 / L11, y2 = (b2 - l y1) / L22; x2 = y2 / L22, x1 = (y1 - l x2) / L11.
    const double y1 = kB1 / 3.0, y2 = (kB2 - kL * y1) / 7.0, x2 = y2 / 7.0, x1 = (y1 - kL * x2) / 3.0;
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Equal column starts mean no off-diagonal entries; the single subscript and value are only
    // spare elements.
    const Factor diagonal3 = {3, {1, 1, 1, 1}, {0, 0, 0, 0}, {0}, {0.0}, {3.0, 0.7, 11.0}};
    // A block holds its right-hand sides one after another, n entries each. Quotients stay as two
    // divisions, since dividing once by the squared diagonal could round differently.
    const Case cases[] = {
        {"order 2 with one off-diagonal value", {2, {1, 2, 2}, {1, 1, 1}, {2}, {kL, 0.0}, {3.0, 7.0}}, {kB1, kB2},
         1, {x1, x2}},
        {"diagonal factor: two divisions per entry", diagonal3, {1.0, 1.0, -5.0}, 1,
         {(1.0 / 3.0) / 3.0, (1.0 / 0.7) / 0.7, (-5.0 / 11.0) / 11.0}},
        {"order 1", {1, {1, 1}, {0, 0}, {0}, {0.0}, {3.0}}, {1.0, 9.0}, 2, {(1.0 / 3.0) / 3.0, 1.0}},
        {"identity with a full structure of zeros", {3, {1, 3, 4, 4}, {1, 2, 2, 2}, {2, 3}, {0, 0, 0, 0}, {1, 1, 1}},
         {1.5, -2.0, 3.25, 4.0, 5.0, -6.0}, 2, {1.5, -2.0, 3.25, 4.0, 5.0, -6.0}},
        {"values that are not finite pass through", diagonal3, {inf, nan, 1.0}, 1, {inf, nan, (1.0 / 11.0) / 11.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSameBits(Solve(c.factor, c.block, c.rhsCount), c.solution);
    }
}

TEST(SolveFactored, NothingIsReadWithoutColumnsOrRightHandSides)
{
    // Null arrays: any access would fault.
    struct Case {
        int n;
        int rhsCount;
    };
    for (const Case c : {Case{0, 1}, Case{-1, 2}, Case{0, 0}}) {
        int n = c.n, rhsCount = c.rhsCount;
        SolveFactored(&n, &rhsCount, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(rhsCount, c.rhsCount);
    }
    for (int rhsCount : {0, -3}) {
        int n = 2;
        SolveFactored(&n, &rhsCount, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

// Forward and backward substitution on dense L with the kernel's order: each
// column's update added as b(r) + (-y(j)) L(r,j) in row order, each dot
// product summed from 0.0 in row order and subtracted once, divisions by L(j,j).
std::vector<double> ReferenceSolve(const Factor& f, std::vector<double> x)
{
    // Visits column j's entries in storage order, turning the 1-based positions into vector
    // indexes; the row r it passes on stays 1-based.
    auto column = [&](int j, auto&& visit) {
        for (int m = 0; m < f.columnStart[j] - f.columnStart[j - 1]; ++m) {
            visit(f.subscripts[f.subscriptStart[j - 1] + m - 1], f.factorValues[f.columnStart[j - 1] + m - 1]);
        }
    };
    for (int j = 1; j <= f.n; ++j) {
        const double y = x[j - 1] / f.diagonal[j - 1];
        // y(j) is final here because every earlier column has already subtracted its share; only
        // then does it update the rows below.
        x[j - 1] = y;
        column(j, [&](int r, double l) { x[r - 1] += -y * l; });
    }
    // Going backwards, each row r > j already holds its solution value when column j's dot product
    // reads it.
    for (int j = f.n; j >= 1; --j) {
        double dot = 0.0;
        column(j, [&](int r, double l) { dot += l * x[r - 1]; });
        x[j - 1] = (x[j - 1] - dot) / f.diagonal[j - 1];
    }
    return x;
}

Factor FactorOf(const UpperMatrix& a, std::uint32_t seed)
{
    std::vector<int> perm = IdentityPermutation(a.n);
    std::mt19937 random(seed);
    std::shuffle(perm.begin(), perm.end(), random);
    const KernelFactor k = FactorWithKernels(a, perm);
    EXPECT_EQ(k.numericStatus, 0);
    // The permutation is not returned, so solutions belong to the reordered matrix; kernel and
    // reference use the same factor, so they remain comparable.
    return {a.n, k.columnStart, k.subscriptStart, k.subscripts, k.factorValues, k.diagonal};
}

TEST(SolveFactored, MatchesTheReferenceOrderBitForBitAndSidesNeverMix)
{
    const Factor factors[] = {
        FactorOf(RandomSpd(30, 0.2, 21), 1),
        FactorOf(GridLaplacian2D(6, 5, true), 2),
        FactorOf(GridLaplacian3D(3, 4, 3), 3),
    };
    std::mt19937 random(99);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (const Factor& f : factors) {
        SCOPED_TRACE(f.n);
        const int rhsCount = 4;
        std::vector<double> block(static_cast<std::size_t>(f.n) * rhsCount);
        std::generate(block.begin(), block.end(), [&] { return unit(random); });
        // Solving all sides at once must equal solving each alone, and each alone must equal the
        // reference, so a value leaking between sides would show.
        const std::vector<double> together = Solve(f, block, rhsCount);
        for (int r = 0; r < rhsCount; ++r) {
            // Side r occupies entries r * n up to (r + 1) * n: with n = 30, side 2 is entries 60
            // to 89.
            const std::vector<double> b(block.begin() + r * f.n, block.begin() + (r + 1) * f.n);
            const std::vector<double> alone = Solve(f, b, 1);
            ExpectSameBits(alone, ReferenceSolve(f, b));
            ExpectSameBits(std::vector<double>(together.begin() + r * f.n, together.begin() + (r + 1) * f.n), alone);
        }
    }
}

}  // namespace
