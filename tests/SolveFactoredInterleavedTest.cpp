// The interleaved solve against the reference kernel SolveFactored: for every
// number of right-hand sides it takes, on a worked example and on the factors
// of the bundled matrices and of grids, each solution equal bit for bit.

#include "CholeskyKernels.h"
#include "BundledMatrices.h"
#include "KernelPipeline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<double> RandomBlock(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> block(size);
    for (double& v : block) {
        v = unit(random);
    }
    return block;
}

// Every count of right-hand sides from 1 to the most, each block solved by
// both kernels from the same b, the interleaved one on pairs of doubles and
// on every wider vector this build and processor have, its backward pass
// from the last column down and in the order of OrderBackwardColumns.
void ExpectSameSolutions(const KernelFactor& f, const std::string& what)
{
    for (int wide : SolveVectorChoices()) {
        for (bool ordered : {false, true}) {
            for (int k = 1; k <= MaxInterleavedRhs; ++k) {
                SCOPED_TRACE(what + ", " + std::to_string(k) + " right-hand sides, wide vectors " +
                             std::to_string(wide) + (ordered ? ", ordered backward pass" : ""));
                const std::vector<double> b = RandomBlock(static_cast<std::size_t>(f.n) * k, 100 + k);
                std::vector<double> reference = b;
                SolveWithKernels(f, reference, k);
                std::vector<double> sideBySide = Interleaved(b, f.n, k);
                SolveInterleavedWithKernels(f, sideBySide, k, wide, ordered);
                EXPECT_EQ(std::memcmp(Deinterleaved(sideBySide, f.n, k).data(), reference.data(),
                                      sizeof(double) * reference.size()),
                          0);
            }
        }
    }
}

// The order lists every column once, each in a later step than its parent
// (its first row), and a pair's two columns apart from each other's
// ancestors, so each dot product finds its rows solved.
void ExpectBackwardOrderFollowsTheTree(const KernelFactor& f, const std::string& what)
{
    SCOPED_TRACE(what);
    const std::vector<int> order = BackwardOrderOf(f);
    std::vector<int> stepOf(f.n + 1, -1);
    int step = 0;
    for (int t = 0; t < f.n; ++t) {
        const int column = std::abs(order[t]);
        ASSERT_GE(column, 1);
        ASSERT_LE(column, f.n);
        ASSERT_EQ(stepOf[column], -1) << "column " << column << " listed twice";
        stepOf[column] = step;
        if (order[t] >= 0) {
            ++step;
        } else {
            ASSERT_LT(t + 1, f.n) << "a pair that ends the order";
            ASSERT_GT(order[t + 1], 0) << "three columns in one step";
        }
    }
    for (int j = 1; j <= f.n; ++j) {
        const int first = f.columnStart[j - 1];
        const int length = f.columnStart[j] - first;
        for (int t = 0; t < length; ++t) {
            const int row = f.subscripts[f.subscriptStart[j - 1] - 1 + t];
            EXPECT_LT(stepOf[row], stepOf[j]) << "column " << j << " reads row " << row;
        }
    }
}

// L with the one off-diagonal value L(2,1) = 3 and diagonal (2, 4):
// y = (b1 / 2, (b2 - 3 y1) / 4), x = ((y1 - 3 x2) / 2, y2 / 4).
TEST(SolveFactoredInterleaved, OrderTwoWorkedExample)
{
    KernelFactor f;
    f.n = 2;
    f.columnStart = {1, 2, 2};
    f.subscriptStart = {1, 1, 1};
    f.subscripts = {2, 0};
    f.factorValues = {3.0, 0.0};
    f.diagonal = {2.0, 4.0};
    for (int wide : SolveVectorChoices()) {
        std::vector<double> block = {8.0, 16.0, 44.0, 28.0};  // b = (8, 44) and (16, 28), side by side
        SolveInterleavedWithKernels(f, block, 2, wide);
        // First: y = (4, 8), x = ((4 - 6) / 2, 2) = (-1, 2); second: y = (8, 1), x = ((8 - 0.75) / 2, 0.25).
        EXPECT_EQ(block, (std::vector<double>{-1.0, 3.625, 2.0, 0.25})) << "wide vectors " << wide;
    }
}

// A diagonal L has only roots: they are worked in pairs from the last column
// down, the first alone.
// A chain L (each column's row is the next column) has one ready column at a
// time: no pairs, from the last column down.
TEST(SolveFactoredInterleaved, BackwardOrderPairsWhatTheTreeLeavesIndependent)
{
    KernelFactor diagonal;
    diagonal.n = 5;
    diagonal.columnStart = {1, 1, 1, 1, 1, 1};
    diagonal.subscriptStart = {1, 1, 1, 1, 1, 1};
    diagonal.subscripts = {0};
    EXPECT_EQ(BackwardOrderOf(diagonal), (std::vector<int>{-5, 4, -3, 2, 1}));

    KernelFactor chain;
    chain.n = 4;
    chain.columnStart = {1, 2, 3, 4, 4};
    chain.subscriptStart = {1, 2, 3, 4, 4};
    chain.subscripts = {2, 3, 4, 0};
    EXPECT_EQ(BackwardOrderOf(chain), (std::vector<int>{4, 3, 2, 1}));
}

TEST(SolveFactoredInterleaved, NothingIsTouchedForAnEmptyOrTooWideBlock)
{
    KernelFactor f;
    f.n = 1;
    f.columnStart = {1, 1};
    f.subscriptStart = {0, 0};
    f.subscripts = {0};
    f.factorValues = {0.0};
    f.diagonal = {2.0};
    for (int wide : SolveVectorChoices()) {
        for (int k : {0, -1, MaxInterleavedRhs + 1}) {
            std::vector<double> block(MaxInterleavedRhs + 1, 5.0);
            SolveInterleavedWithKernels(f, block, k, wide);
            EXPECT_EQ(block, std::vector<double>(MaxInterleavedRhs + 1, 5.0)) << k << ", wide vectors " << wide;
        }
    }
}

TEST(SolveFactoredInterleaved, EqualsTheReferenceOnBundledMatricesAndGrids)
{
    std::vector<NamedMatrix> problems = BundledMatrices();
    problems.push_back({"2D 9-point 60 x 50", GridLaplacian2D(60, 50, true)});
    problems.push_back({"3D 7-point 12 x 11 x 10", GridLaplacian3D(12, 11, 10)});
    for (const NamedMatrix& p : problems) {
        const KernelFactor f = MmdFactorOf(p.a, true);
        ASSERT_EQ(f.numericStatus, 0) << p.name;
        ExpectBackwardOrderFollowsTheTree(f, p.name);
        ExpectSameSolutions(f, p.name);
    }
}

}  // namespace
