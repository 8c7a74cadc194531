// The subscript estimate of mmd is a capacity the symbolic factorization
// never overflows for mmd's ordering: on thousands of random graphs, on grids
// and on every matrix in data/. On the real matrices it is also close.

#include "CholeskyKernels.h"
#include "MatrixMarket.h"
#include "TestSupport.h"
#include "MinimumDegree.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// 1-based adjacency structure: symmetric, no self-loops, no repeats.
struct Adjacency {
    int n = 0;
    // Holds n + 1 positions, also 1-based: the neighbours of v are list[start[v-1] - 1] up to
    // list[start[v] - 2].
    std::vector<int> start;
    std::vector<int> list;
};

// Mirrors each entry above the diagonal into the lists of both its nodes. colptr holds 0-based
// offsets, while rowind holds 1-based rows. For n = 2, colptr {0, 1, 3} and rowind {1, 1, 2} give
// start {1, 2, 3} and list {2, 1}. An entry must appear once, since repeats are not removed.
Adjacency FromUpper(int n, const std::vector<int>& colptr, const std::vector<int>& rowind)
{
    std::vector<std::vector<int>> lists(n + 1);
    for (int j = 1; j <= n; ++j) {
        for (int p = colptr[j - 1]; p < colptr[j]; ++p) {
            int i = rowind[p];
            if (i == j) continue;
            lists[i].push_back(j);
            lists[j].push_back(i);
        }
    }
    Adjacency a;
    a.n = n;
    a.start.push_back(1);
    for (int v = 1; v <= n; ++v) {
        a.list.insert(a.list.end(), lists[v].begin(), lists[v].end());
        a.start.push_back(static_cast<int>(a.list.size()) + 1);
    }
    return a;
}

// Joins each pair of nodes with probability density. The diagonal entry that closes every column
// is dropped again by FromUpper.
Adjacency RandomAdjacency(int n, double density, std::mt19937& random)
{
    std::vector<int> colptr(1, 0), rowind;
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i < j; ++i)
            if (coin(random) < density) rowind.push_back(i);
        rowind.push_back(j);
        colptr.push_back(static_cast<int>(rowind.size()));
    }
    return FromUpper(n, colptr, rowind);
}

// A union of random cliques: many nodes that are indistinguishable, elements
// inside others, mass eliminations.
Adjacency RandomCliques(int n, int cliques, std::mt19937& random)
{
    // Flags rather than lists, so that an edge shared by several cliques is still emitted once.
    std::vector<std::vector<char>> edge(n + 1, std::vector<char>(n + 1, 0));
    std::uniform_int_distribution<int> node(1, n);
    for (int c = 0; c < cliques; ++c) {
        // Nodes are drawn with repetition, so a clique may have fewer distinct members than size,
        // even just one.
        int size = std::uniform_int_distribution<int>(2, 7)(random);
        std::vector<int> members;
        for (int k = 0; k < size; ++k) members.push_back(node(random));
        // This also marks edge[a][a] and both triangles; the loop below reads only i < j, so no
        // self-loop or double entry gets through.
        for (int a : members)
            for (int b : members) edge[a][b] = 1;
    }
    std::vector<int> colptr(1, 0), rowind;
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i < j; ++i)
            if (edge[i][j]) rowind.push_back(i);
        rowind.push_back(j);
        colptr.push_back(static_cast<int>(rowind.size()));
    }
    return FromUpper(n, colptr, rowind);
}

struct Outcome {
    int estimate = 0;
    int used = 0;
    // Starts as a failure, so a 0 must have been written by the factorization.
    int status = -1;
};

// Orders a copy with mmd, then runs the symbolic factorization on the
// original structure with exactly the estimated room.
Outcome OrderAndFactor(const Adjacency& a)
{
    const int n = a.n;
    std::vector<int> startCopy = a.start;
    std::vector<int> listCopy = a.list;
    listCopy.push_back(0);  // the driver's copy has one spare entry
    std::vector<int> perm(n), invPerm(n), w1(n), w2(n), w3(n), w4(n);
    Outcome out;
    // mmd takes the inverse permutation before the permutation, SymbolicFactorize the other way
    // round. Both are int arrays of length n, so the compiler would not notice a swap.
    mmd(n, startCopy.data(), listCopy.data(), invPerm.data(), perm.data(), 0, w1.data(), w2.data(), w3.data(),
        w4.data(), 2000000000, &out.estimate);

    // Fresh copies, so that nothing mmd did to its own arrays reaches the factorization.
    std::vector<int> start = a.start;
    std::vector<int> list = a.list;
    list.push_back(0);
    // The extra subscript keeps the array from being empty when the estimate is 0, as for a graph
    // without edges.
    std::vector<int> columnStart(n + 1, 0), subscriptStart(n + 1, 0), subscripts(out.estimate + 1, 0);
    std::vector<int> reachLink(n), mergeLink(n), marker(n);
    int order = n;
    int factorNonzeros = 0;
    // Carries the capacity in and the number of subscripts used out.
    out.used = out.estimate;
    SymbolicFactorize(&order, start.data(), list.data(), perm.data(), invPerm.data(), columnStart.data(),
                      &factorNonzeros, subscriptStart.data(), subscripts.data(), &out.used, reachLink.data(),
                      mergeLink.data(), marker.data(), &out.status);
    return out;
}

TEST(MmdEstimate, BoundsTheSubscriptsOfRandomGraphs)
{
    // The generator runs on from trial to trial, so a reported trial can only be repeated by
    // running those before it from the same seed.
    const unsigned seed = 424242;
    std::mt19937 random(seed);
    for (int trial = 0; trial < 3000; ++trial) {
        int n = std::uniform_int_distribution<int>(1, 60)(random);
        // Every third trial may be as dense as 0.6; the others stay below 0.12, where the graph
        // often falls into several components.
        double density = std::uniform_real_distribution<double>(0.0, trial % 3 == 0 ? 0.6 : 0.12)(random);
        Adjacency a = RandomAdjacency(n, density, random);
        Outcome out = OrderAndFactor(a);
        ASSERT_EQ(out.status, 0) << "seed " << seed << " trial " << trial << " n " << n << " density " << density;
        ASSERT_LE(out.used, out.estimate) << "seed " << seed << " trial " << trial;
    }
}

TEST(MmdEstimate, BoundsTheSubscriptsOfCliqueUnions)
{
    const unsigned seed = 777;
    std::mt19937 random(seed);
    for (int trial = 0; trial < 3000; ++trial) {
        int n = std::uniform_int_distribution<int>(2, 70)(random);
        // With up to n cliques on n nodes the graphs range from a few joined nodes to heavily
        // overlapping blocks.
        int cliques = std::uniform_int_distribution<int>(1, n)(random);
        Adjacency a = RandomCliques(n, cliques, random);
        Outcome out = OrderAndFactor(a);
        ASSERT_EQ(out.status, 0) << "seed " << seed << " trial " << trial << " n " << n << " cliques " << cliques;
        ASSERT_LE(out.used, out.estimate) << "seed " << seed << " trial " << trial;
    }
}

TEST(MmdEstimate, BoundsTheSubscriptsOfGrids)
{
    struct Case {
        std::string name;
        UpperMatrix matrix;
    };
    // The 1x30 grid is a plain path; the others have from 336 to 1728 nodes, and the flag true
    // selects the 9-point stencil.
    const std::vector<Case> cases = {
        {"5-point 1x30", GridLaplacian2D(1, 30)},       {"5-point 17x23", GridLaplacian2D(17, 23)},
        {"9-point 20x20", GridLaplacian2D(20, 20, true)}, {"7-point 6x7x8", GridLaplacian3D(6, 7, 8)},
        {"7-point 12^3", GridLaplacian3D(12, 12, 12)},
    };
    for (const Case& c : cases) {
        Outcome out = OrderAndFactor(FromUpper(c.matrix.n, c.matrix.colptr, c.matrix.rowind));
        ASSERT_EQ(out.status, 0) << c.name;
        EXPECT_LE(out.used, out.estimate) << c.name;
        // Keeps the bound from being met by a wastefully large estimate: for an estimate of 1000,
        // at least 800 subscripts must be used. The random graphs above are not held to this.
        EXPECT_GE(out.used, 0.8 * out.estimate) << c.name;
    }
}

TEST(MmdEstimate, BoundsAndComesCloseOnTheTestMatrices)
{
    for (const char* name : {"bcsstk01", "494_bus", "dwt_992", "jagmesh7", "bcsstk13"}) {
        MatrixMarketMatrix m;
        std::string path = std::string(ZEVRA_TEST_DATA) + "/" + name + ".mtx";
        // Stops here on an unreadable file, since an empty matrix would say nothing about the
        // estimate.
        ASSERT_TRUE(ReadMatrixMarketMatrix(path, m).Ok()) << path;
        Outcome out = OrderAndFactor(FromUpper(m.n, m.colptr, m.rowind));
        ASSERT_EQ(out.status, 0) << name;
        EXPECT_LE(out.used, out.estimate) << name;
        EXPECT_GE(out.used, 0.8 * out.estimate) << name << ": used " << out.used << " of " << out.estimate;
    }
}

}  // namespace
