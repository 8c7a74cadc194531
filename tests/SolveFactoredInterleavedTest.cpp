// The interleaved solve against the reference kernel SolveFactored: for every
// number of right-hand sides it takes, on a worked example and on the factors
// of the bundled matrices and of grids, each solution equal bit for bit.

#include "CholeskyKernels.h"
#include "BundledMatrices.h"
#include "KernelPipeline.h"

#include <gtest/gtest.h>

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
// both kernels from the same b, the interleaved one on pairs of doubles and,
// where this processor has them, on wide vectors.
void ExpectSameSolutions(const KernelFactor& f, const std::string& what)
{
    for (int wide : WideVectorChoices()) {
        for (int k = 1; k <= MaxInterleavedRhs; ++k) {
            SCOPED_TRACE(what + ", " + std::to_string(k) + " right-hand sides, wide vectors " + std::to_string(wide));
            const std::vector<double> b = RandomBlock(static_cast<std::size_t>(f.n) * k, 100 + k);
            std::vector<double> reference = b;
            SolveWithKernels(f, reference, k);
            std::vector<double> sideBySide = Interleaved(b, f.n, k);
            SolveInterleavedWithKernels(f, sideBySide, k, wide);
            EXPECT_EQ(std::memcmp(Deinterleaved(sideBySide, f.n, k).data(), reference.data(),
                                  sizeof(double) * reference.size()),
                      0);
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
    for (int wide : WideVectorChoices()) {
        std::vector<double> block = {8.0, 16.0, 44.0, 28.0};  // b = (8, 44) and (16, 28), side by side
        SolveInterleavedWithKernels(f, block, 2, wide);
        // First: y = (4, 8), x = ((4 - 6) / 2, 2) = (-1, 2); second: y = (8, 1), x = ((8 - 0.75) / 2, 0.25).
        EXPECT_EQ(block, (std::vector<double>{-1.0, 3.625, 2.0, 0.25})) << "wide vectors " << wide;
    }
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
    for (int wide : WideVectorChoices()) {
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
        ExpectSameSolutions(f, p.name);
    }
}

}  // namespace
