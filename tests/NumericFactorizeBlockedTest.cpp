// The scheduled factorization against the reference kernel NumericFactorize:
// the recorded walk on a worked example, and factors compared bit for bit
// (memcmp) on the bundled matrices and on grids.

#include "CholeskyKernels.h"
#include "BundledMatrices.h"
#include "KernelPipeline.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The full 3 x 3 structure: column 1 joins row 2's list, moves on to row 3's,
// and column 2 joins it there, so row 3's walk is column 2, then column 1.
// The same schedule whether the walk staged it (in 4 ints for runStart, 11
// slots: one for each column alone, nine for the deque that joins them, and
// 3 run list entries) or only counted it and a second walk filled it in.
TEST(FactorSchedule, FullOrderThreeRecordsTheWalkOfEveryList)
{
    KernelFactor f;
    f.n = 3;
    f.columnStart = {1, 3, 4, 4};
    f.subscriptStart = {1, 2, 2, 2};
    f.subscripts = {2, 3};
    for (int scratchInts : {0, 17, 18, 64}) {
        SCOPED_TRACE("scratch of " + std::to_string(scratchInts) + " ints");
        const KernelSchedule s = ScheduleOf(f, scratchInts);
        ASSERT_EQ(s.listLength, 3);
        ASSERT_EQ(s.columnSlots, 11);
        ASSERT_EQ(s.status, scratchInts >= 18 ? 0 : 2);
        EXPECT_EQ(s.runStart, (std::vector<int>{1, 1, 2, 4}));
        // Target 2: column 1 alone; target 3: one run of two columns, read forwards.
        EXPECT_EQ(s.runList[0], -1);
        ASSERT_EQ(s.runList[2], 2);
        ASSERT_GE(s.runList[1], 1);
        ASSERT_LT(s.runList[1], s.columnSlots);
        EXPECT_EQ(s.runColumns[s.runList[1] - 1], 2);
        EXPECT_EQ(s.runColumns[s.runList[1]], 1);
    }
}

TEST(FactorSchedule, DiagonalStructureHasNoRuns)
{
    KernelFactor f;
    f.n = 4;
    f.columnStart = {1, 1, 1, 1, 1};
    f.subscriptStart = {0, 0, 0, 0, 0};
    f.subscripts = {0};
    // runStart alone fills the scratch.
    const KernelSchedule s = ScheduleOf(f, 5);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.listLength, 0);
    EXPECT_EQ(s.columnSlots, 0);
    EXPECT_EQ(s.runStart, (std::vector<int>{1, 1, 1, 1, 1}));
}

// Both kernels from the same loaded values; returns the blocked one's failing column.
int ExpectSameFactor(const KernelFactor& loaded, const std::string& what)
{
    SCOPED_TRACE(what);
    KernelFactor reference = loaded;
    std::vector<int> columnLink(reference.n), nextEntry(reference.n);
    std::vector<double> updateSum(reference.n);
    reference.numericStatus = 0;
    int referenceFailedColumn = 0;
    NumericFactorize(&reference.n, reference.columnStart.data(), reference.factorValues.data(),
                     reference.subscriptStart.data(), reference.subscripts.data(), reference.diagonal.data(),
                     columnLink.data(), nextEntry.data(), updateSum.data(), &reference.numericStatus,
                     &referenceFailedColumn);
    // Staged in scratch the size of the factor's values, as the solver does,
    // and counted, then filled by a second walk.
    int failedColumn = -1;
    for (int scratchInts : {-1, 0}) {
        const KernelSchedule schedule = ScheduleOf(loaded, scratchInts);
        EXPECT_EQ(schedule.status, scratchInts == 0 ? 2 : 0);
        // Target by target, in panels wherever the columns nest, and as the solver chooses.
        // Runs on pairs and, where the processor has them, on wide vectors.
        for (int panelFrom : {INT_MAX, 0, PanelWalkEntries}) {
            for (int wide : WideVectorChoices()) {
                SCOPED_TRACE("scratch of " + std::to_string(scratchInts) + " ints, panels from " +
                             std::to_string(panelFrom) + ", wide vectors " + std::to_string(wide));
                KernelFactor blocked = loaded;
                failedColumn = FactorBlocked(blocked, schedule, panelFrom, wide);
                EXPECT_EQ(blocked.numericStatus, reference.numericStatus);
                EXPECT_EQ(failedColumn, referenceFailedColumn);
                EXPECT_EQ(std::memcmp(blocked.factorValues.data(), reference.factorValues.data(),
                                      sizeof(double) * reference.factorValues.size()),
                          0);
                EXPECT_EQ(
                    std::memcmp(blocked.diagonal.data(), reference.diagonal.data(), sizeof(double) * reference.n), 0);
            }
        }
        // Every chain of nested targets packed, from one target on, in
        // sub-panels of 1, 3 and 64 targets (so that the rows are blocks
        // of every kind: the sub-panel's own and those below), on every
        // kind of vector; the targets outside chains as the solver does.
        for (int targets : {1, 3, 64}) {
            for (int vectors : SolveVectorChoices()) {
                SCOPED_TRACE("scratch of " + std::to_string(scratchInts) + ", packed in sub-panels of " +
                             std::to_string(targets) + ", vectors " + std::to_string(vectors));
                KernelFactor packed = loaded;
                failedColumn = FactorBlockedPacked(packed, schedule, PanelWalkEntries, targets, 1, vectors);
                EXPECT_EQ(packed.numericStatus, reference.numericStatus);
                EXPECT_EQ(failedColumn, referenceFailedColumn);
                EXPECT_EQ(std::memcmp(packed.factorValues.data(), reference.factorValues.data(),
                                      sizeof(double) * reference.factorValues.size()),
                          0);
                EXPECT_EQ(
                    std::memcmp(packed.diagonal.data(), reference.diagonal.data(), sizeof(double) * reference.n), 0);
            }
        }
    }
    return failedColumn;
}

TEST(NumericFactorizeBlocked, EqualsTheReferenceOnBundledMatricesAndGrids)
{
    std::vector<NamedMatrix> problems = KernelComparisonMatrices();
    for (const NamedMatrix& p : problems) {
        const KernelFactor loaded = MmdFactorOf(p.a, false);
        ASSERT_EQ(loaded.symbolicStatus, 0) << p.name;
        ASSERT_EQ(loaded.loadStatus, 0) << p.name;
        EXPECT_EQ(ExpectSameFactor(loaded, p.name), 0) << p.name;
    }
}

// A pivot that fails: both kernels stop at the same column, leaving the
// same values; the blocked one names the column. The tridiagonal matrix
// with 2 on the diagonal and -1 beside it has pivots (k + 1) / k above 1, so
// a diagonal entry of 0.5 makes its column's pivot negative.
TEST(NumericFactorizeBlocked, StopsAtTheSameFailingColumn)
{
    struct Case {
        const char* what;
        int column;
        double value;
        int failedColumn;
    };
    const Case cases[] = {{"positive definite", 8, 2.0, 0},
                          {"negative pivot in column 4", 4, 0.5, 4},
                          {"negative last pivot", 8, 0.5, 8},
                          {"first pivot zero", 1, 0.0, 1},
                          {"a NaN pivot fails too", 5, std::nan(""), 5}};
    for (const Case& c : cases) {
        std::vector<Entry> entries;
        for (int j = 2; j <= 8; ++j) {
            entries.push_back({j - 1, j, -1.0});
        }
        std::vector<double> diagonal(8, 2.0);
        diagonal[c.column - 1] = c.value;
        const UpperMatrix a = MatrixFromEntries(8, entries, diagonal);
        KernelFactor loaded = SymbolicOf(8, AdjacencyOf(a), IdentityPermutation(8), 8);
        LoadAndFactor(a, loaded, false);
        EXPECT_EQ(ExpectSameFactor(loaded, c.what), c.failedColumn) << c.what;
    }
}

}  // namespace
