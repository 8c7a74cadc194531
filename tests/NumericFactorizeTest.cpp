#include "CholeskyKernels.h"
#include "EliminationReference.h"
#include "KernelPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Loaded values in a given structure, factorized in place.
struct Case {
    const char* what;
    int n;
    std::vector<int> columnStart;
    std::vector<int> subscriptStart;
    std::vector<int> subscripts;
    std::vector<double> factorValues;  // as loaded, the spare element included
    std::vector<double> diagonal;
    int statusIn;
    int status;
    std::vector<double> factorValuesOut;
    std::vector<double> diagonalOut;
};

void RunCase(const Case& c)
{
    SCOPED_TRACE(c.what);
    int n = c.n;
    std::vector<int> columnStart = c.columnStart, subscriptStart = c.subscriptStart, subscripts = c.subscripts;
    std::vector<double> factorValues = c.factorValues, diagonal = c.diagonal;
    std::vector<int> columnLink(n, 123), nextEntry(n, 456);
    std::vector<double> updateSum(n, 7.5);
    int status = c.statusIn;
    NumericFactorize(&n, columnStart.data(), factorValues.data(), subscriptStart.data(), subscripts.data(),
                     diagonal.data(), columnLink.data(), nextEntry.data(), updateSum.data(), &status);
    EXPECT_EQ(status, c.status);
    // Compared bit for bit (a NaN where one is expected matches).
    ASSERT_EQ(factorValues.size(), c.factorValuesOut.size());
    for (std::size_t p = 0; p < factorValues.size(); ++p) {
        EXPECT_TRUE(factorValues[p] == c.factorValuesOut[p] ||
                    (std::isnan(factorValues[p]) && std::isnan(c.factorValuesOut[p])))
            << "position " << p + 1 << ": " << factorValues[p];
    }
    for (int k = 0; k < n; ++k) {
        EXPECT_TRUE(diagonal[k] == c.diagonalOut[k] || (std::isnan(diagonal[k]) && std::isnan(c.diagonalOut[k])))
            << "diagonal " << k + 1 << ": " << diagonal[k];
    }
    EXPECT_EQ(std::signbit(diagonal[0]), std::signbit(c.diagonalOut[0]));
    EXPECT_EQ(columnStart, c.columnStart);
    EXPECT_EQ(subscriptStart, c.subscriptStart);
    EXPECT_EQ(subscripts, c.subscripts);
}

const std::vector<int> kFullStart = {1, 3, 4, 4}, kFullSubStart = {1, 2, 2, 2}, kFullRows = {2, 3};
const std::vector<int> kNoEntries1 = {1, 1}, kNoSub1 = {0, 0}, kOneSpare = {0};
constexpr double S = 77.0;  // the spare element of factorValues, never touched

TEST(NumericFactorize, WorkedExamples)
{
    const Case cases[] = {
        {"full order 3", 3, kFullStart, kFullSubStart, kFullRows, {2, 2, 3, S}, {4, 5, 6}, 0, 0, {1, 1, 1, S},
         {2, 2, 2}},
        {"order 1", 1, kNoEntries1, kNoSub1, kOneSpare, {S}, {9}, 0, 0, {S}, {3}},
        {"diagonal matrix", 3, {1, 1, 1, 1}, {0, 0, 0, 0}, kOneSpare, {S}, {4, 2, 0.25}, 0, 0, {S},
         {2, std::sqrt(2.0), 0.5}},
        // (1,3) (2,3) (2,4): L(4,3) is fill-in, loaded as 0.0; column 3's list is walked as 2, then 1.
        {"fill-in slot", 4, {1, 2, 4, 5, 5}, {1, 1, 2, 2, 2}, {3, 4}, {2, 2, 2, 0.0, S}, {4, 4, 6, 4}, 0, 0,
         {1, 1, 1, -0.5, S}, {2, 2, 2, std::sqrt(4.0 - (0.25 + 1.0))}},
        {"a non-zero flag is never cleared", 3, kFullStart, kFullSubStart, kFullRows, {2, 2, 3, S}, {4, 5, 6}, 7,
         7, {1, 1, 1, S}, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

TEST(NumericFactorize, PivotThatIsNotPositiveStopsWithFlag1)
{
    // Columns before the failing one are final; the failing one and those after keep their loaded values.
    const Case cases[] = {
        {"order 1, pivot 0.0", 1, kNoEntries1, kNoSub1, kOneSpare, {S}, {0.0}, 0, 1, {S}, {0.0}},
        {"order 1, pivot -0.0", 1, kNoEntries1, kNoSub1, kOneSpare, {S}, {-0.0}, 0, 1, {S}, {-0.0}},
        {"order 1, pivot -1", 1, kNoEntries1, kNoSub1, kOneSpare, {S}, {-1.0}, 0, 1, {S}, {-1.0}},
        {"order 1, pivot NaN", 1, kNoEntries1, kNoSub1, kOneSpare, {S}, {kNaN}, 0, 1, {S}, {kNaN}},
        {"column 2 cancels to 0", 3, kFullStart, kFullSubStart, kFullRows, {2, 2, 3, S}, {4, 1, 6}, 0, 1,
         {1, 1, 3, S}, {2, 1, 6}},
        {"column 2 negative", 3, kFullStart, kFullSubStart, kFullRows, {2, 2, 3, S}, {4, 0.5, 6}, 0, 1,
         {1, 1, 3, S}, {2, 0.5, 6}},
        {"NaN diagonal in column 3", 3, kFullStart, kFullSubStart, kFullRows, {2, 2, 3, S}, {4, 5, kNaN}, 0, 1,
         {1, 1, 1, S}, {2, 2, kNaN}},
        {"NaN off-diagonal reaches the pivot of its row", 3, kFullStart, kFullSubStart, kFullRows,
         {2, kNaN, 3, S}, {4, 5, 6}, 0, 1, {1, kNaN, kNaN, S}, {2, 2, 6}},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

// Left-looking Cholesky on dense columns with the structure of plain
// elimination, replaying the kernel's order of operations: the columns that
// owe an update to column k wait on a stack per column and are walked from
// the top (last pushed first); each adds its square to the pivot sum and its
// products to the row sums, from 0.0; the pivot loses the whole sum once, and
// every entry loses its sum and is then multiplied by 1 / L(k,k).
bool ReplayedCholesky(const DenseMatrix& a, const std::vector<std::vector<int>>& rows, DenseMatrix& lower)
{
    const int n = a.n;
    lower = a;
    std::vector<std::vector<int>> waiting(n);
    std::vector<std::size_t> nextRow(n, 0);
    for (int k = 0; k < n; ++k) {
        double squares = 0.0;
        std::vector<double> rowSum(n, 0.0);
        const std::vector<int> owing(waiting[k].rbegin(), waiting[k].rend());
        for (int i : owing) {
            const std::vector<int>& column = rows[i];
            const std::size_t at = nextRow[i];
            const double l = lower(k, i);
            squares += l * l;
            if (at + 1 < column.size()) {
                nextRow[i] = at + 1;
                waiting[column[at + 1] - 1].push_back(i);
                for (std::size_t m = at + 1; m < column.size(); ++m) {
                    rowSum[column[m] - 1] += l * lower(column[m] - 1, i);
                }
            }
        }
        const double pivot = a(k, k) - squares;
        if (!(pivot > 0.0)) {
            return false;
        }
        const double root = std::sqrt(pivot);
        const double reciprocal = 1.0 / root;
        lower(k, k) = root;
        if (!rows[k].empty()) {
            waiting[rows[k][0] - 1].push_back(k);
        }
        for (int r : rows[k]) {
            lower(r - 1, k) = (lower(r - 1, k) - rowSum[r - 1]) * reciprocal;
        }
    }
    return true;
}

TEST(NumericFactorize, RoundingFollowsTheListOrderBitForBit)
{
    struct OrderCase {
        const char* what;
        UpperMatrix a;
        std::uint32_t seed;  // of the ordering; 0 keeps the identity
    };
    const OrderCase cases[] = {
        {"random order 12", RandomSpd(12, 0.4, 11), 0},
        {"random order 40", RandomSpd(40, 0.15, 12), 5},
        {"random order 80, dense", RandomSpd(80, 0.5, 13), 6},
        {"9-point grid 7 x 6", GridLaplacian2D(7, 6, true), 7},
        {"3-D grid 4 x 4 x 3", GridLaplacian3D(4, 4, 3), 0},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> perm = IdentityPermutation(c.a.n);
        if (c.seed != 0) {
            std::mt19937 random(c.seed);
            std::shuffle(perm.begin(), perm.end(), random);
        }
        const KernelFactor f = FactorWithKernels(c.a, perm);
        ASSERT_EQ(f.symbolicStatus, 0);
        ASSERT_EQ(f.loadStatus, 0);
        ASSERT_EQ(f.numericStatus, 0);

        const std::vector<std::vector<int>> rows = EliminationStructure(c.a.n, OffDiagonalPairs(c.a), perm);
        DenseMatrix lower;
        ASSERT_TRUE(ReplayedCholesky(Permuted(DenseFromUpper(c.a), perm), rows, lower));
        for (int k = 1; k <= c.a.n; ++k) {
            ASSERT_EQ(f.Rows(k), rows[k - 1]) << "column " << k;
            EXPECT_EQ(f.diagonal[k - 1], lower(k - 1, k - 1)) << "column " << k;
            const std::vector<double> values = f.Values(k);
            for (std::size_t m = 0; m < values.size(); ++m) {
                EXPECT_EQ(values[m], lower(rows[k - 1][m] - 1, k - 1)) << "column " << k << ", row " << rows[k - 1][m];
            }
        }
    }
}

}  // namespace
