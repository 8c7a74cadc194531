/*
 * Runs Solve and MultiSolve on factorized objects and checks both the numbers and the promise that
 * a refused call leaves the caller's vectors alone. Both calls overwrite the right-hand sides with
 * the solutions, so the tests keep a copy of each input and compare against it, against separate
 * Solve calls or against the column kernel SolveFactored. A matrix must be factorized first; the
 * tests on FactoredGrid get that from the fixture, the others build their own object. The codes
 * expected here are 0 for success, 2 for refused memory and 3 for invalid arguments.
 */
#include "CholeskyKernels.h"
#include "Inspector.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Inspector = ZevraSparseInspector;

// Hands back the result code unchecked, so each caller asserts it where the failing case can be
// named. The matrix is taken by non-const reference, so a test that keeps its matrices in a const
// table has to copy one before calling this.
int Factor(ZevraSparse& s, UpperMatrix& a)
{
    return s.Factorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
}

// Gives small whole numbers from -4 to 6, which doubles hold exactly. With seed 0 the vector
// starts -4, 3, -1, because 0, 7 and 14 leave 0, 7 and 3 modulo 11. Seeds 0 to 10 give different
// vectors, and seed 11 repeats seed 0, since 11 * 13 is a multiple of 11.
std::vector<double> RightHandSide(int n, int seed)
{
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i) b[i] = 1.0 + ((i * 7 + seed * 13) % 11) - 5.0;
    return b;
}

// The list borrows the buffers of the vectors and owns nothing: the vectors must outlive it, and
// resizing one of them leaves a dangling entry. Solutions written through the list appear in the
// vectors themselves.
std::vector<char*> ListOf(std::vector<std::vector<double>>& vectors)
{
    std::vector<char*> list;
    for (auto& v : vectors) list.push_back(reinterpret_cast<char*>(v.data()));
    return list;
}

class FactoredGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The matrix stays in the fixture after the factorization because the residual check needs
        // A itself, not only its factor.
        a = GridLaplacian2D(9, 7, true);
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on an object
        // without a factor.
        ASSERT_EQ(Factor(s, a), 0);
        n = a.n;
    }
    UpperMatrix a;
    ZevraSparse s;
    int n = 0;
};

TEST(Solve, NewObjectRefusesAndTouchesNothing)
{
    ZevraSparse s;
    std::vector<double> v = {1.0, 2.0};
    double* rhs = v.data();
    EXPECT_EQ(s.Solve(2, rhs), 3);
    // This is a copy of v, so the Solve call above and the MultiSolve call below each have their
    // own buffer to leave unchanged.
    std::vector<std::vector<double>> vectors = {v};
    std::vector<char*> list = ListOf(vectors);
    char** listPointer = list.data();
    EXPECT_EQ(s.MultiSolve(2, 1, listPointer), 3);
    EXPECT_EQ(v, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(vectors[0], v);
}

TEST_F(FactoredGrid, RefusedArgumentsTouchNothing)
{
    const std::vector<double> b = RightHandSide(n, 1);
    std::vector<std::vector<double>> vectors = {b, b};
    std::vector<char*> list = ListOf(vectors);
    // Only the second entry becomes null. The valid first entry shows whether the whole list is
    // checked before any vector is written.
    std::vector<char*> listWithNull = list;
    listWithNull[1] = nullptr;
    double* nullVector = nullptr;
    char** nullList = nullptr;

    // Each row spoils one argument and keeps the others valid, so a result of 3 can only come from
    // that argument. The flag nullPointer replaces the vector for Solve and the whole list for
    // MultiSolve.
    struct Case {
        const char* what;
        int length;
        int rhsCount;
        std::vector<char*>* listSource;  // null: call Solve
        bool nullPointer;
    };
    const Case cases[] = {
        {"Solve, length one short", n - 1, 1, nullptr, false},
        {"Solve, null vector", n, 1, nullptr, true},
        {"MultiSolve, length one short", n - 1, 2, &list, false},
        {"MultiSolve, no right-hand side", n, 0, &list, false},
        {"MultiSolve, negative count", n, -1, &list, false},
        {"MultiSolve, null list", n, 2, &list, true},
        {"MultiSolve, null entry in the list", n, 2, &listWithNull, false},
    };
    for (const Case& c : cases) {
        int result = 0;
        if (c.listSource == nullptr) {
            double* rhs = c.nullPointer ? nullVector : vectors[0].data();
            result = s.Solve(c.length, rhs);
        } else {
            char** listPointer = c.nullPointer ? nullList : c.listSource->data();
            result = s.MultiSolve(c.length, c.rhsCount, listPointer);
        }
        EXPECT_EQ(result, 3) << c.what;
        // Both vectors are compared after each call, so a change made by one case is reported
        // under that case's name.
        EXPECT_EQ(vectors[0], b) << c.what;
        EXPECT_EQ(vectors[1], b) << c.what;
    }
}

TEST_F(FactoredGrid, SolutionsSolveTheSystemAndLeaveTheTailAlone)
{
    const std::vector<double> b = RightHandSide(n, 2);
    std::vector<double> v = b;
    v.push_back(42.0);  // one element beyond the order
    double* rhs = v.data();
    // A length above the order is accepted, and only the first n elements are the system. The
    // extra 42.0 would change if the solve worked by the length passed in.
    ASSERT_EQ(s.Solve(n + 1, rhs), 0);
    EXPECT_EQ(v.back(), 42.0);
    // The extra element goes before the residual is taken, so that v and b have the same length
    // again.
    v.pop_back();
    EXPECT_LT(RelativeResidual(a, v, b), 1e-14);

    std::vector<double> again = b;
    rhs = again.data();
    ASSERT_EQ(s.Solve(n, rhs), 0);
    EXPECT_EQ(again, v) << "solving does not alter the factor";
}

TEST_F(FactoredGrid, MultiSolveEqualsSeparateSolvesBitForBit)
{
    const int k = 5;
    std::vector<std::vector<double>> vectors;
    std::vector<std::vector<double>> singles;
    for (int j = 0; j < k; ++j) {
        vectors.push_back(RightHandSide(n, j));
        // The copy is solved on its own, while the entry in vectors keeps the right-hand side for
        // the MultiSolve call below.
        singles.push_back(vectors.back());
        double* rhs = singles.back().data();
        ASSERT_EQ(s.Solve(n, rhs), 0);
    }
    std::vector<char*> list = ListOf(vectors);
    char** listPointer = list.data();
    ASSERT_EQ(s.MultiSolve(n, k, listPointer), 0);
    for (int j = 0; j < k; ++j) EXPECT_EQ(vectors[j], singles[j]) << "right-hand side " << j;

    // A list of one vector is the smallest count MultiSolve accepts, and it must still agree with
    // Solve.
    std::vector<std::vector<double>> one = {RightHandSide(n, 0)};
    std::vector<char*> oneList = ListOf(one);
    listPointer = oneList.data();
    ASSERT_EQ(s.MultiSolve(n, 1, listPointer), 0);
    EXPECT_EQ(one[0], singles[0]);
}

// MultiSolve against one Solve per vector, memcmp, on blocks on both sides of
// the strip size from which the gather and the scatter take the caller's
// vectors in order and request rows ahead (2^18 doubles): one strip or a
// full one and a partial one, the last vector listed again.
TEST(Solve, MultiSolveEqualsSeparateSolvesOnSmallAndLargeStrips)
{
    struct Case {
        int side;
        int k;
    };
    // With the repeated vector the lists hold 4, 4, 9 and 12 entries. At orders 144 and 36100 that
    // makes 576, 144400, 324900 and 433200 doubles over the whole list, on both sides of 2^18 =
    // 262144.
    for (const Case& c : {Case{12, 3}, Case{190, 3}, Case{190, 8}, Case{190, 11}}) {
        SCOPED_TRACE("grid " + std::to_string(c.side) + "^2, " + std::to_string(c.k) + " right-hand sides");
        UpperMatrix a = GridLaplacian2D(c.side, c.side, false);
        ZevraSparse s;
        ASSERT_EQ(Factor(s, a), 0);
        const int n = a.n;
        std::vector<std::vector<double>> vectors, singles;
        for (int j = 0; j < c.k; ++j) {
            vectors.push_back(RightHandSide(n, j));
            singles.push_back(vectors.back());
            double* rhs = singles.back().data();
            ASSERT_EQ(s.Solve(n, rhs), 0);
        }
        std::vector<char*> list = ListOf(vectors);
        // The same buffer now stands in the last two places. It must end with the solution of its
        // original right-hand side, which would fail if its second listing were read after the
        // first had been overwritten with a solution.
        list.push_back(list.back());
        char** listPointer = list.data();
        ASSERT_EQ(s.MultiSolve(n, static_cast<int>(list.size()), listPointer), 0);
        for (int j = 0; j < c.k; ++j) {
            // Comparing bytes also tells 0.0 from -0.0, which == on doubles does not.
            EXPECT_EQ(std::memcmp(vectors[j].data(), singles[j].data(), sizeof(double) * n), 0)
                << "right-hand side " << j;
        }
    }
}

TEST_F(FactoredGrid, VectorListedTwiceHoldsItsSolution)
{
    std::vector<double> v = RightHandSide(n, 3);
    std::vector<double> expected = v;
    double* rhs = expected.data();
    ASSERT_EQ(s.Solve(n, rhs), 0);
    // Both entries point to v, so a second solve applied to the first one's result would show as a
    // difference from expected.
    std::vector<char*> list = {reinterpret_cast<char*>(v.data()), reinterpret_cast<char*>(v.data())};
    char** listPointer = list.data();
    ASSERT_EQ(s.MultiSolve(n, 2, listPointer), 0);
    EXPECT_EQ(v, expected);
}

// The solves' scratch is a block of the call's own, outside the manager's
// group table: a refused block gives 2 with the vectors untouched, and no
// release through the manager can fail (a planned release failure is left
// for the manager's next group).
TEST_F(FactoredGrid, ScratchFaultsGiveTheirCodes)
{
    const std::vector<double> b = RightHandSide(n, 4);
    std::vector<double> expected = b;
    double* rhs = expected.data();
    ASSERT_EQ(s.Solve(n, rhs), 0);

    struct Case {
        const char* what;
        bool multi;
        bool refuse;
        int result;
    };
    const Case cases[] = {
        {"Solve, scratch refused", false, true, 2},
        {"Solve, release planned to fail", false, false, 0},
        {"MultiSolve, scratch refused", true, true, 2},
        {"MultiSolve, release planned to fail", true, false, 0},
    };
    for (const Case& c : cases) {
        ZevraMemoryManager* manager = Inspector::Manager(s);
        // The count is compared after the call to show that a solve leaves no group behind,
        // whether it succeeds or is refused.
        const int groupsBefore = manager->GroupCount();
        if (c.refuse) {
            manager->RefuseAllocation(1);
        } else {
            manager->FailRelease(1);
        }
        std::vector<std::vector<double>> vectors = {b};
        int result = 0;
        if (c.multi) {
            std::vector<char*> list = ListOf(vectors);
            char** listPointer = list.data();
            result = s.MultiSolve(n, 1, listPointer);
        } else {
            double* v = vectors[0].data();
            result = s.Solve(n, v);
        }
        // Both plans are cleared before the checks because the next case uses the same object. A
        // release failure that the solve did not use up would otherwise still be waiting.
        manager->RefuseAllocation(0);
        manager->FailRelease(0);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(vectors[0], c.refuse ? b : expected) << c.what;
        EXPECT_EQ(manager->GroupCount(), groupsBefore) << c.what;
    }
}

// Solve and MultiSolve against the column kernel on the object's own factor,
// one vector at a time, memcmp: where the analysis keeps an order for the
// backward pass (the 80 x 80 grid's columns are long enough for it only with
// one vector, the fixture's also with several) and where it keeps none.
TEST(Solve, KeptBackwardOrderGivesTheColumnKernelsBits)
{
    struct Case {
        const char* what;
        UpperMatrix a;
        bool keepsOrder;
    };
    const Case cases[] = {{"short columns", GridLaplacian2D(9, 7, true), false},
                          {"2D grid", GridLaplacian2D(80, 80), true},
                          {"random, scheduled", ScheduledFixture(), true}};
    for (const Case& c : cases) {
        UpperMatrix a = c.a;
        const int n = a.n;
        ZevraSparse s;
        ASSERT_EQ(Factor(s, a), 0) << c.what;
        // Pins which path each matrix takes. If the analysis began to choose differently, the
        // comparisons below could still pass while no longer covering both paths.
        EXPECT_EQ(Inspector::KeepsBackwardOrder(s), c.keepsOrder) << c.what;
        const FactorStorage f = Inspector::Storage(s);
        std::vector<std::vector<double>> vectors;
        std::vector<std::vector<double>> expected;
        for (int seed = 0; seed < 3; ++seed) {
            vectors.push_back(RightHandSide(n, seed));
            std::vector<double> permuted(n);
            // perm counts from 1 and names the caller's row for each position of the factor. With
            // perm = (3, 1, 2) the kernel gets (b3, b1, b2).
            for (int i = 0; i < n; ++i) permuted[i] = vectors.back()[f.perm[i] - 1];
            // The kernel takes its counts by pointer, so they need variables of their own.
            int order = n;
            int one = 1;
            SolveFactored(&order, &one, f.columnStart, f.factorValues, f.subscriptStart, f.subscripts, f.diagonal,
                          permuted.data());
            std::vector<double> x(n);
            // Undoes the permutation: with perm = (3, 1, 2) the kernel's first answer goes to x3.
            for (int i = 0; i < n; ++i) x[f.perm[i] - 1] = permuted[i];
            expected.push_back(x);
        }
        // Solve works on a copy, so vectors[0] is still a right-hand side when MultiSolve gets it.
        std::vector<double> single = vectors[0];
        double* rhs = single.data();
        ASSERT_EQ(s.Solve(n, rhs), 0) << c.what;
        EXPECT_EQ(std::memcmp(single.data(), expected[0].data(), sizeof(double) * n), 0) << c.what;
        std::vector<char*> list = ListOf(vectors);
        char** listPointer = list.data();
        ASSERT_EQ(s.MultiSolve(n, 3, listPointer), 0) << c.what;
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(std::memcmp(vectors[j].data(), expected[j].data(), sizeof(double) * n), 0) << c.what << " " << j;
        }
    }
}

TEST(Solve, AnswersInTheCallersNumbering)
{
    // Identity: right-hand sides come back unchanged. Diagonal: x(i) = b(i) / a(i,i).
    struct Case {
        const char* what;
        std::vector<double> diagonal;
    };
    const Case cases[] = {
        {"identity", {1.0, 1.0, 1.0, 1.0, 1.0}},
        {"diagonal", {2.0, 4.0, 8.0, 0.5, 3.0}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.diagonal.size());
        UpperMatrix a;
        a.n = n;
        // Column pointers count from 0 and rows from 1. For n = 5 they are 0 to 5 and 1 to 5, one
        // diagonal entry in each column.
        for (int i = 0; i <= n; ++i) a.colptr.push_back(i);
        for (int i = 1; i <= n; ++i) a.rowind.push_back(i);
        a.values = c.diagonal;
        ZevraSparse s;
        ASSERT_EQ(Factor(s, a), 0) << c.what;
        // The five values match the length of each diagonal in the table; a longer diagonal would
        // index past the end of b.
        std::vector<double> b = {3.0, -1.0, 0.25, 7.0, 1.5};
        std::vector<double> x = b;
        double* rhs = x.data();
        ASSERT_EQ(s.Solve(n, rhs), 0) << c.what;
        // The comparison allows a few units in the last place, because the factor holds square
        // roots and those of 2 and 3 are rounded. For the third row the answer is 0.25 / 8 =
        // 0.03125.
        for (int i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(x[i], b[i] / c.diagonal[i]) << c.what << " i=" << i;
    }
}

TEST(Solve, BlockLargerThanThe32BitRangeIsRefused)
{
    // order x rhsCount = 50000 x 50000 does not fit in a 32-bit count.
    const int n = 50000;
    UpperMatrix a;
    a.n = n;
    for (int i = 0; i <= n; ++i) a.colptr.push_back(i);
    for (int i = 1; i <= n; ++i) a.rowind.push_back(i);
    a.values.assign(n, 2.0);
    ZevraSparse s;
    ASSERT_EQ(Factor(s, a), 0);
    std::vector<double> v(n, 1.0);
    // Each entry is the same vector, so the test asks for 2500000000 values, above the int limit
    // of 2147483647, without holding about 20 GB of right-hand sides.
    std::vector<char*> list(n, reinterpret_cast<char*>(v.data()));
    char** listPointer = list.data();
    // The code is 2 and not 3: the length, the count and the pointers are each valid, and it is
    // the size of the block that is refused.
    EXPECT_EQ(s.MultiSolve(n, n, listPointer), 2);
    EXPECT_EQ(v, std::vector<double>(n, 1.0));
}

}  // namespace
