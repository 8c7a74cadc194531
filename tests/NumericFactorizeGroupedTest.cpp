// The grouped list walk against the reference kernel NumericFactorize:
// factors compared bit for bit (memcmp) on the bundled matrices, grids whose
// columns share their rows in groups of many sizes, and failing pivots.

#include "CholeskyKernels.h"
#include "BundledMatrices.h"
#include "KernelPipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Both kernels from the same loaded values; returns the grouped one's failing column.
int ExpectSameFactor(const KernelFactor& loaded, const std::string& what)
{
    SCOPED_TRACE(what);
    KernelFactor reference = loaded;
    std::vector<int> columnLink(loaded.n), nextEntry(loaded.n);
    std::vector<double> updateSum(loaded.n);
    int referenceFailedColumn = 0;
    int failedColumn = 0;
    reference.numericStatus = 0;
    NumericFactorize(&reference.n, reference.columnStart.data(), reference.factorValues.data(),
                     reference.subscriptStart.data(), reference.subscripts.data(), reference.diagonal.data(),
                     columnLink.data(), nextEntry.data(), updateSum.data(), &reference.numericStatus,
                     &referenceFailedColumn);
    // On pairs and, where the processor has them, on wide vectors.
    for (int wide : WideVectorChoices()) {
        SCOPED_TRACE("wide vectors " + std::to_string(wide));
        KernelFactor grouped = loaded;
        failedColumn = NumericFactorizeGrouped(grouped.Structure(), grouped.Values(), wide == 1,
                                               {columnLink.data(), nextEntry.data(), updateSum.data()});
        grouped.numericStatus = failedColumn != 0 ? 1 : 0;
        EXPECT_EQ(grouped.numericStatus, reference.numericStatus);
        EXPECT_EQ(failedColumn, referenceFailedColumn);
        EXPECT_EQ(std::memcmp(grouped.factorValues.data(), reference.factorValues.data(),
                              sizeof(double) * reference.factorValues.size()),
                  0);
        EXPECT_EQ(std::memcmp(grouped.diagonal.data(), reference.diagonal.data(), sizeof(double) * reference.n), 0);
    }
    return failedColumn;
}

// The 3D grid and the dense matrix hold groups longer than one e_dmaxpyi
// takes, the 2D grids many of one to a few columns with every row tail.
TEST(NumericFactorizeGrouped, EqualsTheReferenceOnBundledMatricesAndGrids)
{
    std::vector<NamedMatrix> problems = KernelComparisonMatrices();
    problems.push_back({"dense 120", RandomSpd(120, 1.0, 5)});
    for (const NamedMatrix& p : problems) {
        const KernelFactor loaded = MmdFactorOf(p.a, false);
        ASSERT_EQ(loaded.symbolicStatus, 0) << p.name;
        ASSERT_EQ(loaded.loadStatus, 0) << p.name;
        EXPECT_EQ(ExpectSameFactor(loaded, p.name), 0) << p.name;
    }
}

// A pivot that fails, in a dense matrix whose every walk is one group:
// both kernels stop at the same column, leaving the same values.
TEST(NumericFactorizeGrouped, StopsAtTheSameFailingColumn)
{
    struct Case {
        const char* what;
        int column;
        double value;
        int failedColumn;
    };
    const Case cases[] = {{"positive definite", 40, 1.0, 0},
                          {"negative pivot in column 17", 17, -1.0, 17},
                          {"negative last pivot", 40, -1.0, 40},
                          {"first pivot zero", 1, 0.0, 1},
                          {"a NaN pivot fails too", 25, std::nan(""), 25}};
    for (const Case& c : cases) {
        UpperMatrix a = RandomSpd(40, 1.0, 3);
        // The diagonal entry is the last of its column; 1.0 keeps it.
        double& diagonal = a.values[a.colptr[c.column] - 1];
        diagonal = c.value == 1.0 ? diagonal : c.value;
        KernelFactor loaded = SymbolicOf(40, AdjacencyOf(a), IdentityPermutation(40), 40 * 40);
        LoadAndFactor(a, loaded, false);
        EXPECT_EQ(ExpectSameFactor(loaded, c.what), c.failedColumn) << c.what;
    }
}

}  // namespace
