/*
 * Checks the column counting kernel, which predicts how many off-diagonal entries the factor will
 * have and how many subscripts its compressed structure needs. CountsOf turns a matrix and an
 * ordering into the graph, inverse permutation and scratch the kernel takes, and hands back what
 * it wrote. ReferenceNonzeros gets the same total by summing the row lists of an elimination. The
 * tests compare the two, then pass the predicted bound on to the symbolic factorization as its
 * capacity, so an estimate that is too small shows up as a failed status.
 */
#include "CholeskyKernels.h"
#include "EliminationReference.h"
#include "KernelPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// The fields start at -1, which is no valid count or success code, so an output the kernel leaves
// unwritten fails the comparison instead of passing as 0.
struct Counts {
    int factorNonzeros = -1;
    int subscriptBound = -1;
    int status = -1;
};

Counts CountsOf(const UpperMatrix& a, const std::vector<int>& perm)
{
    Adjacency adjacency = AdjacencyOf(a);
    std::vector<int> p = perm;
    std::vector<int> invPerm = InversePermutation(perm);
    // Eight separate arrays of exactly n entries, one for each work pointer passed below.
    std::vector<std::vector<int>> work(8, std::vector<int>(a.n));
    Counts c;
    // The graph holds only pointers into adjacency, p and invPerm, so these locals have to live
    // until the kernel returns.
    const OrderedGraph graph{a.n, OneBased<const int>(adjacency.start.data()),
                             OneBased<const int>(adjacency.list.data()), OneBased<const int>(p.data()),
                             OneBased<const int>(invPerm.data())};
    c.status = CountFactorColumns(graph,
                                  {work[0].data(), work[1].data(), work[2].data(), work[3].data(), work[4].data(),
                                   work[5].data(), work[6].data(), work[7].data()},
                                  c.factorNonzeros, c.subscriptBound);
    return c;
}

int ReferenceNonzeros(const UpperMatrix& a, const std::vector<int>& perm)
{
    int total = 0;
    for (const std::vector<int>& rows : EliminationStructure(a.n, OffDiagonalPairs(a), perm)) {
        total += static_cast<int>(rows.size());
    }
    return total;
}

std::vector<int> Reversed(int n)
{
    std::vector<int> perm = IdentityPermutation(n);
    std::reverse(perm.begin(), perm.end());
    return perm;
}

// The worked structures: the counts, and a bound that is exactly the
// subscripts the symbolic factorization writes.
TEST(CountFactorColumns, SmallStructuresGiveTheirCountsAndBound)
{
    struct Case {
        const char* what;
        int n;
        std::vector<std::pair<int, int>> pairs;
        int factorNonzeros;
        int subscriptBound;
    };
    // In the full 3 x 3, column 1 has rows 2 and 3 and column 2 has row 3: 3 entries. Column 2's
    // list is the tail of column 1's, so 2 subscripts serve both. With the arrow pointing first,
    // eliminating column 1 joins 2, 3 and 4, giving 3 + 2 + 1 = 6 entries over 3 shared
    // subscripts.
    const Case cases[] = {
        {"n = 1", 1, {}, 0, 0},
        {"diagonal of order 3", 3, {}, 0, 0},
        {"full 3 x 3", 3, {{1, 2}, {1, 3}, {2, 3}}, 3, 2},
        {"pairs (1,3), (2,3)", 3, {{1, 3}, {2, 3}}, 2, 2},
        {"tridiagonal of order 4", 4, {{1, 2}, {2, 3}, {3, 4}}, 3, 3},
        {"arrow pointing last", 4, {{1, 4}, {2, 4}, {3, 4}}, 3, 3},
        {"arrow pointing first", 4, {{1, 2}, {1, 3}, {1, 4}}, 6, 3},
    };
    for (const Case& c : cases) {
        const UpperMatrix a = MatrixFromPairs(c.n, c.pairs);
        const Counts counts = CountsOf(a, IdentityPermutation(c.n));
        EXPECT_EQ(counts.status, 0) << c.what;
        EXPECT_EQ(counts.factorNonzeros, c.factorNonzeros) << c.what;
        EXPECT_EQ(counts.subscriptBound, c.subscriptBound) << c.what;
    }
}

// Random patterns under natural, reversed and random orderings, grids and
// the bundled matrices' shapes: the count of L equals dense elimination's,
// and the symbolic factorization fits in the bound (and so succeeds with
// exactly that capacity).
TEST(CountFactorColumns, CountsMatchEliminationAndTheBoundHoldsTheSubscripts)
{
    std::vector<std::pair<std::string, UpperMatrix>> matrices = {
        {"grid 2D 9 x 7", GridLaplacian2D(9, 7)},
        {"grid 2D 9-point 8 x 8", GridLaplacian2D(8, 8, true)},
        {"grid 3D 4 x 5 x 3", GridLaplacian3D(4, 5, 3)},
    };
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        // Orders vary between 2 and 90: seed 1 gives 1 + 7 = 8, seed 13 gives 1 + 91 % 90 = 2. The
        // density below cycles from 0.02 to 0.10.
        const int n = 1 + static_cast<int>(seed * 7 % 90);
        matrices.push_back({"random seed " + std::to_string(seed), RandomSpd(n, 0.02 + 0.01 * (seed % 9), seed)});
    }
    for (const auto& [what, a] : matrices) {
        std::mt19937 random(static_cast<std::uint32_t>(a.n) * 31u + 7u);
        std::vector<int> shuffled = IdentityPermutation(a.n);
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        for (const std::vector<int>& perm : {IdentityPermutation(a.n), Reversed(a.n), shuffled}) {
            const Counts counts = CountsOf(a, perm);
            // Stops here on failure, because the bound is used as a capacity a few lines below.
            ASSERT_EQ(counts.status, 0) << what;
            EXPECT_EQ(counts.factorNonzeros, ReferenceNonzeros(a, perm)) << what;
            const KernelFactor symbolic = SymbolicOf(a.n, AdjacencyOf(a), perm, counts.subscriptBound);
            EXPECT_EQ(symbolic.symbolicStatus, 0) << what << ": bound " << counts.subscriptBound;
            EXPECT_EQ(symbolic.factorNonzeros, counts.factorNonzeros) << what;
            EXPECT_LE(symbolic.subscriptCount, counts.subscriptBound) << what;
        }
    }
}

// Pairs stored twice, in the lower triangle, or a diagonal entry stored early
// (a self-loop of the graph) change no count.
TEST(CountFactorColumns, RepeatsAndSelfLoopsChangeNothing)
{
    const UpperMatrix plain = MatrixFromEntries(4, {{1, 2, -1}, {2, 3, -1}, {1, 4, -1}}, {4, 4, 4, 4});
    // Here (1,2) is stored twice, (2,3) only as (3,2), (1,4) in both triangles, and (3,3) as an
    // early diagonal entry. The graph is still that of the plain matrix.
    const UpperMatrix repeated =
        MatrixFromEntries(4, {{1, 2, -1}, {1, 2, -1}, {3, 2, -1}, {4, 1, -1}, {3, 3, 1}, {1, 4, -1}}, {4, 4, 4, 4});
    for (const std::vector<int>& perm : {IdentityPermutation(4), Reversed(4), std::vector<int>{2, 4, 1, 3}}) {
        const Counts expected = CountsOf(plain, perm);
        const Counts counts = CountsOf(repeated, perm);
        EXPECT_EQ(counts.factorNonzeros, expected.factorNonzeros);
        EXPECT_EQ(counts.subscriptBound, expected.subscriptBound);
    }
}

}  // namespace
