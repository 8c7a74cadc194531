/*
 * Checks two symbolic factorizations that compute the structure of a sparse Cholesky factor L: the
 * kernel SymbolicFactorize and SymbolicFactorizeByMerging. Small structures are written as tables
 * of pairs with the expected arrays worked out in one-based numbering. RunCase turns a row into an
 * adjacency, has SymbolicOf run the kernel, and Check compares whole arrays, so elements that must
 * stay unwritten are checked too. Malformed input goes straight to the kernel, bypassing the
 * adjacency builder. The last test takes the kernel's result as the reference for the merging
 * version.
 */
#include "BundledMatrices.h"
#include "CholeskyKernels.h"
#include "KernelPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Marks elements that were not written. Being negative, it cannot be mistaken for a start, a
// subscript or a count. The tables rely on SymbolicOf leaving this same value in unwritten
// elements, so the two must agree.
constexpr int kUntouched = -7;
using Pairs = std::vector<std::pair<int, int>>;

// A structure from the adjacency of an upper triangle, under the identity ordering unless perm is given.
struct Case {
    const char* what;
    int n;
    Pairs pairs;  // (row, column) as stored in the input
    // Room for subscripts offered to the kernel. It may be 0 or negative, which has to end in
    // status 1 as soon as a column needs a subscript.
    int capacity;
    int status;
    // One-based, n + 1 elements: column j has columnStart[j + 1] - columnStart[j] nonzeros below
    // the diagonal. {1, 3, 4, 4} means 2, 1 and 0.
    std::vector<int> columnStart;
    // Where each column's run of subscripts begins. Columns may share a run, so these starts do
    // not give the column lengths; those come from columnStart.
    std::vector<int> subscriptStart;
    std::vector<int> subscripts;  // the whole array, capacity + 1 elements
    // Nonzeros below the diagonal, the diagonal itself not counted: a full order 3 gives 3, not 6.
    int factorNonzeros;
    int subscriptCount;
    // The old node at each new position, one-based. Left empty it stands for the identity, which
    // RunCase fills in.
    std::vector<int> perm = {};
};

// Uses EXPECT throughout, so one wrong array does not hide the others. On a failing status the
// expected arrays still apply, with X where the kernel stopped before writing.
void Check(const Case& c, const KernelFactor& f)
{
    EXPECT_EQ(f.symbolicStatus, c.status);
    EXPECT_EQ(f.columnStart, c.columnStart);
    EXPECT_EQ(f.subscriptStart, c.subscriptStart);
    EXPECT_EQ(f.subscripts, c.subscripts);
    EXPECT_EQ(f.factorNonzeros, c.factorNonzeros);
    EXPECT_EQ(f.subscriptCount, c.subscriptCount);
}

void RunCase(const Case& c)
{
    SCOPED_TRACE(c.what);
    const std::vector<int> perm = c.perm.empty() ? IdentityPermutation(c.n) : c.perm;
    Check(c, SymbolicOf(c.n, AdjacencyOf(MatrixFromPairs(c.n, c.pairs)), perm, c.capacity));
}

constexpr int X = kUntouched;

// The capacity in these rows equals the expected subscriptCount, so a kernel that stored one
// subscript too many would return status 1. In the merge row, column 1 is {3, 4} and column 2 is
// {3, 5}. Column 3 joins what is left of both into {4, 5} at position 5. Column 4 needs {5}, the
// tail of that run, so it starts at 6 and stores nothing new: 7 nonzeros from 6 subscripts.
TEST(SymbolicFactorize, WorkedExamples)
{
    const Case cases[] = {
        {"order 1", 1, {}, 0, 0, {1, 1}, {0, 0}, {X}, 0, 0},
        {"diagonal of order 3", 3, {}, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}, {X}, 0, 0},
        {"full order 3: column 2 shares column 1's run", 3, {{1, 2}, {1, 3}, {2, 3}}, 2, 0, {1, 3, 4, 4},
         {1, 2, 2, 2}, {2, 3, X}, 3, 2},
        {"(1,3) (2,3): column 2 found in the last run", 3, {{1, 3}, {2, 3}}, 1, 0, {1, 2, 3, 3}, {1, 1, 1, 1},
         {3, X}, 2, 1},
        {"(1,3) (2,3) (2,4): run begins inside the last one", 4, {{1, 3}, {2, 3}, {2, 4}}, 2, 0, {1, 2, 4, 5, 5},
         {1, 1, 2, 2, 2}, {3, 4, X}, 4, 2},
        {"(1,3) (1,4) (2,3) (2,5): merge, tie to the later column", 5, {{1, 3}, {1, 4}, {2, 3}, {2, 5}}, 6, 0,
         {1, 3, 5, 7, 8, 8}, {1, 3, 5, 6, 6, 6}, {3, 4, 3, 5, 4, 5, X}, 7, 6},
        {"tridiagonal of order 4", 4, {{1, 2}, {2, 3}, {3, 4}}, 3, 0, {1, 2, 3, 4, 4}, {1, 2, 3, 3, 3},
         {2, 3, 4, X}, 3, 3},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

// The failing column's own subscriptStart holds the number of subscripts stored before it. With
// capacity 5, columns 1 and 2 have stored 4 and column 3 needs 2 more, so its entry is 4 where
// success would give 5.
TEST(SymbolicFactorize, CapacityIsExactlyEnoughOrFails)
{
    // On failure subscriptCount keeps the capacity, factorNonzeros is not
    // written, and the columns up to the failing one have their starts.
    const Case cases[] = {
        {"full order 3, capacity 1: fails at column 1", 3, {{1, 2}, {1, 3}, {2, 3}}, 1, 1, {1, X, X, X},
         {0, X, X, X}, {X, X}, X, 1},
        {"full order 3, capacity 0", 3, {{1, 2}, {1, 3}, {2, 3}}, 0, 1, {1, X, X, X}, {0, X, X, X}, {X}, X, 0},
        {"full order 3, negative capacity", 3, {{1, 2}, {1, 3}, {2, 3}}, -5, 1, {1, X, X, X}, {0, X, X, X}, {X},
         X, -5},
        {"(1,3) (2,3) (2,4), capacity 1: fails at column 2", 4, {{1, 3}, {2, 3}, {2, 4}}, 1, 1, {1, 2, X, X, X},
         {1, 1, X, X, X}, {3, X}, X, 1},
        {"(1,3) (1,4) (2,3) (2,5), capacity 5", 5, {{1, 3}, {1, 4}, {2, 3}, {2, 5}}, 5, 1, {1, 3, 5, X, X, X},
         {1, 3, 4, X, X, X}, {3, 4, 3, 5, X, X}, X, 5},
        {"generous capacity: only the runs are written", 3, {{1, 2}, {1, 3}, {2, 3}}, 4, 0, {1, 3, 4, 4},
         {1, 2, 2, 2}, {2, 3, X, X, X}, 3, 2},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

// In the star, old node 1 becomes column 4 and columns 1 to 3 each need only the subscript 4. They
// share one stored element, which gives 3 nonzeros but a subscriptCount of 1.
TEST(SymbolicFactorize, OrderingRenumbersTheRows)
{
    // Reversing the order of (1,3) (2,3): new column 1 is old node 3, adjacent to both others.
    const Case cases[] = {
        {"reversed (1,3) (2,3)", 3, {{1, 3}, {2, 3}}, 3, 0, {1, 3, 4, 4}, {1, 2, 2, 2}, {2, 3, X, X}, 3, 2,
         {3, 2, 1}},
        {"star centre ordered last", 4, {{1, 2}, {1, 3}, {1, 4}}, 3, 0, {1, 2, 3, 4, 4}, {1, 1, 1, 1, 1},
         {4, X, X, X}, 3, 1, {2, 3, 4, 1}},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

// Capacities are the exact need of the distinct pairs, so a repeated neighbour that took a slot of
// its own would run out of room, and one counted twice would change columnStart.
TEST(SymbolicFactorize, RepeatedNeighboursAreCountedOnce)
{
    // A pair stored twice, or as both (r, j) and (j, r), gives the structure of the distinct pairs.
    const Case cases[] = {
        {"(1,2) twice", 2, {{1, 2}, {1, 2}}, 1, 0, {1, 2, 2}, {1, 1, 1}, {2, X}, 1, 1},
        {"(1,2) and (2,1)", 2, {{1, 2}, {2, 1}}, 1, 0, {1, 2, 2}, {1, 1, 1}, {2, X}, 1, 1},
        {"full order 3 with every pair repeated", 3, {{1, 2}, {2, 1}, {1, 3}, {1, 3}, {2, 3}, {3, 2}}, 2, 0,
         {1, 3, 4, 4}, {1, 2, 2, 2}, {2, 3, X}, 3, 2},
        {"(1,3) (2,3) (2,4) with (2,4) three times", 4, {{1, 3}, {2, 3}, {2, 4}, {2, 4}, {4, 2}}, 2, 0,
         {1, 2, 4, 5, 5}, {1, 1, 2, 2, 2}, {3, 4, X}, 4, 2},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

// An adjacency structure given directly, to reach input BuildAdjacency never produces.
struct RawCase {
    const char* what;
    // One-based: node v's neighbours stand at positions adjStart[v] to adjStart[v + 1] - 1 of
    // adjList, and the fourth value closes the list for the three nodes.
    std::vector<int> adjStart;
    std::vector<int> adjList;
    std::vector<int> perm;
    // Given apart from perm, so that a row can make the two disagree.
    std::vector<int> invPerm;
    int status;
    std::vector<int> columnStart;  // checked on success only
    std::vector<int> subscripts;
};

TEST(SymbolicFactorize, NumbersOutsideTheStructureAreIgnoredOrRejected)
{
    // A neighbour that maps outside 1 to 3 is dropped, while a perm value or a range outside the
    // structure gives status 1. With invPerm value 9, node 3 vanishes from columns 1 and 2,
    // leaving the single subscript 2. In the row with 9 as second start, node 1's range would run
    // to position 8 although the list ends at 6. A start of INT_MAX makes node 1's range empty,
    // which is valid, so column 2 still finds 3.
    const RawCase cases[] = {
        {"neighbours 0, 4 and -1 are ignored", {1, 4, 7, 10}, {2, 3, 0, 1, 3, 4, 1, 2, -1}, {1, 2, 3}, {1, 2, 3},
         0, {1, 3, 4, 4}, {2, 3, X}},
        {"self-loops are ignored", {1, 3, 5, 7}, {1, 2, 2, 1, 3, 3}, {1, 2, 3}, {1, 2, 3}, 0, {1, 2, 2, 2},
         {2, X, X}},
        {"invPerm value 9 is ignored", {1, 3, 5, 7}, {2, 3, 1, 3, 1, 2}, {1, 2, 3}, {1, 2, 9}, 0, {1, 2, 2, 2},
         {2, X, X}},
        {"invPerm value -1 is ignored", {1, 3, 5, 7}, {2, 3, 1, 3, 1, 2}, {1, 2, 3}, {1, 2, -1}, 0, {1, 2, 2, 2},
         {2, X, X}},
        {"perm value 5 is rejected", {1, 3, 5, 7}, {2, 3, 1, 3, 1, 2}, {1, 5, 3}, {1, 2, 3}, 1, {}, {}},
        {"perm value 0 is rejected", {1, 3, 5, 7}, {2, 3, 1, 3, 1, 2}, {0, 2, 3}, {1, 2, 3}, 1, {}, {}},
        {"adjacency range before position 1", {-3, 3, 5, 7}, {2, 3, 1, 3, 1, 2}, {1, 2, 3}, {1, 2, 3}, 1, {}, {}},
        {"adjacency range past its end", {1, 9, 5, 7}, {2, 3, 1, 3, 1, 2}, {1, 2, 3}, {1, 2, 3}, 1, {}, {}},
        {"adjacency end INT_MIN", {1, 3, 5, INT_MIN}, {2, 3, 1, 3, 1, 2}, {1, 2, 3}, {1, 2, 3}, 1, {}, {}},
        {"adjacency start INT_MAX leaves node 1 without neighbours", {INT_MAX, 3, 5, 7}, {2, 3, 1, 3, 1, 2},
         {1, 2, 3}, {1, 2, 3}, 0, {1, 1, 2, 2}, {3, X, X}},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.what);
        int n = 3;
        // Copies, because the kernel takes pointers to data that the const row cannot give;
        // comparing them with the row afterwards shows that the inputs were left alone.
        std::vector<int> adjStart = c.adjStart, adjList = c.adjList, perm = c.perm, invPerm = c.invPerm;
        std::vector<int> columnStart(n + 1, X), subscriptStart(n + 1, X), subscripts(3, X);
        std::vector<int> reachLink(n, X), mergeLink(n, X), marker(n, X);
        // subscriptCount carries the capacity in, here 2, and the count out. The subscripts array
        // above has one element more than that.
        int factorNonzeros = X, subscriptCount = 2, status = X;
        SymbolicFactorize(&n, adjStart.data(), adjList.data(), perm.data(), invPerm.data(), columnStart.data(),
                          &factorNonzeros, subscriptStart.data(), subscripts.data(), &subscriptCount,
                          reachLink.data(), mergeLink.data(), marker.data(), &status);
        EXPECT_EQ(status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(columnStart, c.columnStart);
            EXPECT_EQ(subscripts, c.subscripts);
        }
        // The inputs must be unchanged after a rejection as well, so these checks stand outside
        // the branch on success.
        EXPECT_EQ(adjStart, c.adjStart);
        EXPECT_EQ(adjList, c.adjList);
        EXPECT_EQ(perm, c.perm);
        EXPECT_EQ(invPerm, c.invPerm);
    }
}

// A star whose centre comes first: column 1 holds every other row, and column
// k shares column 1's run from position k, so L is full while the subscripts
// and the adjacency stay of order n. The centre's list is in decreasing order
// so that building the reach list takes one step per row.
KernelFactor FactorOfCentredStar(int n)
{
    Adjacency adjacency;
    // For n = 4 the loops build the list 4 3 2 1 1 1 and the starts 1 4 5 6 7, the last one
    // closing node 4's range.
    adjacency.start.push_back(1);
    for (int v = n; v >= 2; --v) {
        adjacency.list.push_back(v);
    }
    for (int v = 2; v <= n; ++v) {
        adjacency.start.push_back(static_cast<int>(adjacency.list.size()) + 1);
        adjacency.list.push_back(1);
    }
    adjacency.start.push_back(static_cast<int>(adjacency.list.size()) + 1);
    adjacency.count = static_cast<int>(adjacency.list.size());
    // Column 1's run of n - 1 subscripts is all the storage needed, since the later columns use
    // its tails.
    return SymbolicOf(n, adjacency, IdentityPermutation(n), n - 1);
}

TEST(SymbolicFactorize, FactorCountPastThe32BitRangeFails)
{
    struct SizeCase {
        int n;
        int status;
        long long factorNonzeros;  // n (n - 1) / 2 on success
    };
    // 65536 * 65535 / 2 = 2147450880 fits in 32 bits; 65537 * 65536 / 2 = 2^31 + 32768 does not.
    for (const SizeCase c : {SizeCase{65536, 0, 2147450880LL}, SizeCase{65537, 1, 0}}) {
        SCOPED_TRACE(c.n);
        const KernelFactor f = FactorOfCentredStar(c.n);
        EXPECT_EQ(f.symbolicStatus, c.status);
        if (c.status == 0) {
            EXPECT_EQ(f.factorNonzeros, c.factorNonzeros);
            // The one-based column n + 1, which holds the count plus one: INT_MAX - 32767 is
            // 2147450880, the nonzeros for n = 65536.
            EXPECT_EQ(f.columnStart[c.n], INT_MAX - 32767 + 1);
            EXPECT_EQ(f.subscriptCount, c.n - 1);
        } else {
            // The subscripts fit here; it is the count of nonzeros that passes the range. It is
            // left unwritten, and subscriptCount keeps the capacity n - 1.
            EXPECT_EQ(f.factorNonzeros, X);
            EXPECT_EQ(f.subscriptCount, c.n - 1);
        }
    }
}

// SymbolicFactorizeByMerging, which the solver runs, against the kernel: the
// same structure, counts and status for the comparison matrices and random
// graphs, under minimum degree, the identity and a random ordering, with
// room to spare and with one subscript too few.
TEST(SymbolicFactorize, ByMergingGivesTheSameStructure)
{
    std::vector<NamedMatrix> matrices = KernelComparisonMatrices();
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        matrices.push_back({"random " + std::to_string(seed), RandomSpd(30 + 9 * static_cast<int>(seed), 0.08, seed)});
    }
    std::mt19937 random(11);
    for (const NamedMatrix& m : matrices) {
        const int n = m.a.n;
        const Adjacency adjacency = AdjacencyOf(m.a);
        // Handed to MmdOrderingOf while the orderings are built, and read after that to choose a
        // capacity. The array of orderings therefore has to come before the loop that uses it.
        int estimate = 0;
        std::vector<int> shuffled = IdentityPermutation(n);
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        const std::pair<const char*, std::vector<int>> orderings[] = {
            {"minimum degree", MmdOrderingOf(n, adjacency, estimate)}, {"identity", IdentityPermutation(n)},
            {"random", shuffled}};
        for (const auto& [name, perm] : orderings) {
            SCOPED_TRACE(m.name + ", " + name);
            const KernelFactor reference = SymbolicOf(n, adjacency, perm, estimate > 0 ? 4 * estimate : n);
            // The exact number of subscripts when the roomy run succeeded. The loop then tries
            // this capacity and one less, so both the last fitting size and the first failing one
            // are compared.
            const int tight = reference.symbolicStatus == 0 ? reference.subscriptCount : 4 * estimate;
            for (const int capacity : {tight, tight - 1}) {
                const KernelFactor expected = SymbolicOf(n, adjacency, perm, capacity);
                // Copied for its perm and invPerm. The outputs are then overwritten with
                // kUntouched, so that no value taken over from the kernel's result can make the
                // comparison pass.
                KernelFactor merged = expected;
                merged.columnStart.assign(n + 1, kUntouched);
                merged.subscriptStart.assign(n + 1, kUntouched);
                merged.subscripts.assign(capacity + 1, kUntouched);
                merged.subscriptCount = capacity;
                merged.factorNonzeros = kUntouched;
                std::vector<int> start = adjacency.start, list = adjacency.list;
                // A matrix without off-diagonal entries has no neighbours, and data() of an empty
                // vector may be null; one unused element gives a pointer to real storage.
                if (list.empty()) {
                    list.push_back(kUntouched);
                }
                std::vector<int> reachLink(n, kUntouched), mergeLink(n, kUntouched), marker(n, kUntouched),
                    listedIn(n, kUntouched);
                // Built from pointers into start, list and merged, so these vectors must not be
                // resized until the call returns.
                const OrderedGraph graph{n, OneBased<const int>(start.data()), OneBased<const int>(list.data()),
                                         OneBased<const int>(merged.perm.data()),
                                         OneBased<const int>(merged.invPerm.data())};
                merged.symbolicStatus = SymbolicFactorizeByMerging(
                    graph, {merged.columnStart.data(), merged.subscriptStart.data(), merged.subscripts.data(), capacity},
                    {reachLink.data(), mergeLink.data(), marker.data(), listedIn.data()}, merged.factorNonzeros,
                    merged.subscriptCount);
                EXPECT_EQ(merged.symbolicStatus, expected.symbolicStatus) << "capacity " << capacity;
                // After a failure only the status is compared; what either version had written by
                // then is not part of the agreement.
                if (expected.symbolicStatus == 0) {
                    EXPECT_EQ(merged.columnStart, expected.columnStart);
                    EXPECT_EQ(merged.subscriptStart, expected.subscriptStart);
                    EXPECT_EQ(merged.subscripts, expected.subscripts);
                    EXPECT_EQ(merged.factorNonzeros, expected.factorNonzeros);
                    EXPECT_EQ(merged.subscriptCount, expected.subscriptCount);
                }
            }
        }
    }
}

}  // namespace
