// The nested dissection ordering: a permutation on every kind of graph
// (including one node, no edges, dense rows, several components, self-loops
// and repeated entries), dense rows last and the unknowns of one node
// together, separators that leave no edge between the parts,
// the same permutation again and from a shuffled copy of the input, and the
// fill of grids growing as nested dissection's theory says.

#include "KernelPipeline.h"
#include "NdGraphRecord.h"
#include "NdState.h"
#include "TestSupport.h"
#include "ZevraSparse.h"
#include "MinimumDegree.h"
#include "NestedDissectionOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// Every edge {a, b} stored once, in the column of the larger node, in the
// order listed; off-diagonal values -1, diagonal n.
UpperMatrix MatrixFromEdges(int n, const Pairs& edges)
{
    std::vector<std::vector<int>> rows(n + 1);
    for (const auto& [a, b] : edges) rows[std::max(a, b)].push_back(std::min(a, b));
    UpperMatrix m;
    m.n = n;
    m.colptr.push_back(0);
    for (int j = 1; j <= n; ++j) {
        rows[j].push_back(j);
        m.rowind.insert(m.rowind.end(), rows[j].begin(), rows[j].end());
        m.colptr.push_back(m.Nonzeros());
    }
    m.values.assign(m.rowind.size(), -1.0);
    for (int j = 1; j <= n; ++j) m.values[m.colptr[j] - 1] = n;
    return m;
}

std::vector<int> Ordering(const UpperMatrix& a)
{
    std::vector<int> ordering(a.n, -7);
    EXPECT_EQ(ZevraSparse::NestedDissection(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), ordering.data()),
              ZevraSparse::Success);
    return ordering;
}

bool IsPermutation(const std::vector<int>& ordering, int n)
{
    std::vector<char> seen(n + 1, 0);
    if (static_cast<int>(ordering.size()) != n) return false;
    for (int old : ordering) {
        if (old < 1 || old > n || seen[old]) return false;
        seen[old] = 1;
    }
    return true;
}

// Grid graph kx x ky x kz, 7-point (or with the diagonals of every square
// face when `diagonals`, as in a triangulated mesh), nodes 1-based.
Pairs GridEdges(int kx, int ky, int kz, bool diagonals = false, unsigned seed = 0)
{
    Pairs edges;
    std::mt19937 random(seed);
    auto id = [&](int x, int y, int z) { return 1 + x + kx * (y + ky * z); };
    for (int z = 0; z < kz; ++z)
        for (int y = 0; y < ky; ++y)
            for (int x = 0; x < kx; ++x) {
                if (x + 1 < kx) edges.push_back({id(x, y, z), id(x + 1, y, z)});
                if (y + 1 < ky) edges.push_back({id(x, y, z), id(x, y + 1, z)});
                if (z + 1 < kz) edges.push_back({id(x, y, z), id(x, y, z + 1)});
                if (diagonals && x + 1 < kx && y + 1 < ky) {
                    // One diagonal of the square, chosen at random: an unstructured 2D mesh.
                    if (random() % 2 == 0) {
                        edges.push_back({id(x, y, z), id(x + 1, y + 1, z)});
                    } else {
                        edges.push_back({id(x + 1, y, z), id(x, y + 1, z)});
                    }
                }
            }
    return edges;
}

Pairs RandomEdges(int n, int count, std::mt19937& random)
{
    Pairs edges;
    for (int e = 0; e < count; ++e) {
        int a = 1 + static_cast<int>(random() % n);
        int b = 1 + static_cast<int>(random() % n);
        if (a != b) edges.push_back({a, b});
    }
    return edges;
}

// Nonzeros of L off the diagonal for the ordering, from the symbolic factorization.
// An adjacency structure as the dissection's kernels take it: 0-based lists,
// held here, with a graph that points into them (unit weights unless set).
struct KernelGraph {
    explicit KernelGraph(const Adjacency& adjacency) : start(adjacency.start), adj(adjacency.list)
    {
        for (int& s : start) --s;
        for (int& v : adj) --v;
        g.n = static_cast<int>(start.size()) - 1;
        g.m = adjacency.count;
        g.start = start.data();
        g.adj = adj.data();
    }
    std::vector<int> start, adj;
    NdGraph g;
};

long long FactorNonzeros(const UpperMatrix& a, const std::vector<int>& ordering)
{
    const double n = a.n;
    const int capacity = static_cast<int>(std::min(n * (n - 1) / 2 + 1, 40 * n * std::log2(n + 1) + 1));
    KernelFactor f = SymbolicOf(a.n, AdjacencyOf(a), ordering, capacity);
    EXPECT_EQ(f.symbolicStatus, 0);
    return f.factorNonzeros;
}

}  // namespace

TEST(NestedDissection, PermutationsOfSpecialGraphs)
{
    struct Case {
        std::string name;
        UpperMatrix matrix;
    };
    Pairs star, complete, path, twoGrids = GridEdges(20, 20, 1), arrow = GridEdges(40, 40, 1), isolated;
    for (int v = 2; v <= 300; ++v) star.push_back({1, v});
    for (int a = 1; a <= 40; ++a)
        for (int b = a + 1; b <= 40; ++b) complete.push_back({a, b});
    for (int v = 1; v < 500; ++v) path.push_back({v, v + 1});
    for (const auto& [a, b] : GridEdges(15, 25, 1)) twoGrids.push_back({a + 400, b + 400});
    for (int dense = 1601; dense <= 1603; ++dense)
        for (int v = 1; v <= 1600; v += dense - 1600) arrow.push_back({v, dense});
    for (const auto& [a, b] : GridEdges(30, 30, 1)) isolated.push_back({a + 1000, b + 1000});
    const std::vector<Case> cases = {
        {"one node", MatrixFromEdges(1, {})},
        {"no edges", MatrixFromEdges(7, {})},
        {"star", MatrixFromEdges(300, star)},
        {"complete", MatrixFromEdges(40, complete)},
        {"path", MatrixFromEdges(500, path)},
        {"two grids", MatrixFromEdges(775, twoGrids)},
        {"grid with dense rows", MatrixFromEdges(1603, arrow)},
        {"grid and isolated nodes", MatrixFromEdges(1900, isolated)},
        {"3D grid", MatrixFromEdges(12 * 12 * 12, GridEdges(12, 12, 12))},
        {"mesh", MatrixFromEdges(50 * 40, GridEdges(50, 40, 1, true, 3))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsPermutation(Ordering(c.matrix), c.matrix.n));
    }
}

TEST(NestedDissection, PermutationsOfRandomGraphs)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        const int n = 1 + static_cast<int>(random() % 3000);
        const int edges = static_cast<int>(random() % (8 * n + 1));
        SCOPED_TRACE("seed " + std::to_string(seed) + ", n " + std::to_string(n) + ", edges " + std::to_string(edges));
        EXPECT_TRUE(IsPermutation(Ordering(MatrixFromEdges(n, RandomEdges(n, edges, random))), n));
    }
}

TEST(NestedDissection, SelfLoopsRepeatsAndLowerEntriesAreReadAsTheirGraph)
{
    // A ring of 600 written three ways: plainly; with every edge repeated,
    // a self-loop before each diagonal and some edges stored below it.
    Pairs ring;
    for (int v = 1; v <= 600; ++v) ring.push_back({v, v % 600 + 1});
    Pairs noisy;
    for (const auto& [a, b] : ring) {
        const int low = std::min(a, b), high = std::max(a, b);
        noisy.push_back({low, high});
        noisy.push_back({low, high});
        if (low % 3 == 0) noisy.push_back({high, low});  // in the column of the smaller node
        noisy.push_back({high, high});
    }
    const std::vector<int> plain = Ordering(MatrixFromEdges(600, ring));
    ASSERT_TRUE(IsPermutation(plain, 600));
    EXPECT_TRUE(IsPermutation(Ordering(MatrixFromPairs(600, noisy)), 600));
}

TEST(NestedDissection, DenseRowsComeLast)
{
    Pairs edges = GridEdges(30, 30, 1);
    for (int v = 1; v <= 900; ++v) {
        edges.push_back({v, 901});
        edges.push_back({v, 902});
    }
    const std::vector<int> ordering = Ordering(MatrixFromEdges(902, edges));
    ASSERT_TRUE(IsPermutation(ordering, 902));
    EXPECT_EQ(ordering[900], 901);
    EXPECT_EQ(ordering[901], 902);
}

TEST(NestedDissection, UnknownsOfOneNodeStayTogether)
{
    // Three unknowns at every point of a 3D grid, each coupled to every
    // unknown of its own and the neighbouring points, as finite elements give:
    // the unknowns of a point are indistinguishable and take consecutive
    // positions, in increasing order.
    const int points = 10 * 10 * 6;
    Pairs edges;
    for (const auto& [a, b] : GridEdges(10, 10, 6))
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) edges.push_back({3 * (a - 1) + i + 1, 3 * (b - 1) + j + 1});
    for (int p = 0; p < points; ++p) {
        edges.push_back({3 * p + 1, 3 * p + 2});
        edges.push_back({3 * p + 1, 3 * p + 3});
        edges.push_back({3 * p + 2, 3 * p + 3});
    }
    const UpperMatrix a = MatrixFromEdges(3 * points, edges);
    const std::vector<int> ordering = Ordering(a);
    ASSERT_TRUE(IsPermutation(ordering, 3 * points));

    // The merging itself: one merged node per point, numbered by point.
    const int n = 3 * points;
    KernelGraph graph(AdjacencyOf(a));
    std::vector<int> group(n, -7), scratch(NdScratchSize(n));
    EXPECT_EQ(NdMergeNodes(graph.g, n, NdCarveScratch(n, scratch.data()), group.data()), points);
    for (int v = 0; v < n; ++v) EXPECT_EQ(group[v], v / 3) << "unknown " << v;

    for (int k = 0; k < 3 * points; k += 3) {
        const int first = ordering[k];
        EXPECT_EQ((first - 1) % 3, 0) << "position " << k;
        EXPECT_EQ(ordering[k + 1], first + 1) << "position " << k;
        EXPECT_EQ(ordering[k + 2], first + 2) << "position " << k;
    }
}

TEST(NestedDissection, RefusesWhatFactorizeRefuses)
{
    int colptr[] = {0, 1, 3};
    int rowind[] = {1, 1, 2};
    int diagonalFirst[] = {1, 2, 1};
    int badStart[] = {1, 1, 3};
    struct Case {
        const char* name;
        int n, nnz;
        const int* colptr;
        const int* rowind;
        bool nullOrdering;
    };
    const Case cases[] = {
        {"n = 0", 0, 3, colptr, rowind, false},          {"nnz = 0", 2, 0, colptr, rowind, false},
        {"null colptr", 2, 3, nullptr, rowind, false},   {"null rowind", 2, 3, colptr, nullptr, false},
        {"null ordering", 2, 3, colptr, rowind, true},   {"diagonal not last", 2, 3, colptr, diagonalFirst, false},
        {"colptr not from 0", 2, 3, badStart, rowind, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ordering[2] = {-7, -7};
        EXPECT_EQ(ZevraSparse::NestedDissection(c.n, c.nnz, c.colptr, c.rowind, c.nullOrdering ? nullptr : ordering),
                  ZevraSparse::InvalidArguments);
        EXPECT_EQ(ordering[0], -7);
        EXPECT_EQ(ordering[1], -7);
    }
}

TEST(NestedDissection, SameOrderingAgainAndFromShuffledColumns)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        const int side = 10 + static_cast<int>(random() % 30);
        Pairs edges = seed % 2 == 0 ? GridEdges(side, side, 1, true, seed) : GridEdges(side / 2, side / 2, side / 3);
        int n = seed % 2 == 0 ? side * side : (side / 2) * (side / 2) * (side / 3);
        const UpperMatrix a = MatrixFromEdges(n, edges);
        UpperMatrix shuffled = a;
        for (int j = 0; j < n; ++j) {
            // The off-diagonal entries of the column in another order; the diagonal stays last.
            std::shuffle(shuffled.rowind.begin() + a.colptr[j], shuffled.rowind.begin() + a.colptr[j + 1] - 1, random);
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + ", n " + std::to_string(n));
        const std::vector<int> first = Ordering(a);
        EXPECT_EQ(Ordering(a), first);
        EXPECT_EQ(Ordering(shuffled), first);
    }
}

TEST(NestedDissection, SeparatorsLeaveNoEdgeBetweenTheParts)
{
    for (unsigned seed = 1; seed <= 16; ++seed) {
        std::mt19937 random(seed);
        const int kx = 20 + static_cast<int>(random() % 60);
        const int ky = 20 + static_cast<int>(random() % 60);
        const int kz = seed % 4 == 0 ? 2 + static_cast<int>(random() % 10) : 1;
        const bool mesh = seed % 2 == 1;
        const Adjacency adjacency = AdjacencyOf(MatrixFromEdges(kx * ky * kz, GridEdges(kx, ky, kz, mesh, seed)));
        SCOPED_TRACE("seed " + std::to_string(seed) + ", grid " + std::to_string(kx) + " x " + std::to_string(ky) +
                     " x " + std::to_string(kz) + (mesh ? ", mesh" : ""));
        const int n = kx * ky * kz;
        KernelGraph graph(adjacency);
        NdGraph& g = graph.g;
        std::vector<int> weight(n, 1), where(n, -1);
        g.nodeWeight = weight.data();
        const NdWorkSizes sizes = NdWorkArraySizes(n, adjacency.count);
        std::vector<int> scratch(NdScratchSize(n)), levels(sizes.levels);
        NdArena arena{levels.data(), sizes.levels, 0};
        NdBisect(g, arena, NdCarveScratch(n, scratch.data()), where.data());

        int count[3] = {0, 0, 0};
        for (int v = 0; v < n; ++v) {
            ASSERT_TRUE(where[v] >= 0 && where[v] <= 2) << "node " << v;
            ++count[where[v]];
            for (int p = g.start[v]; p < g.start[v + 1]; ++p) {
                ASSERT_FALSE(where[v] + where[g.adj[p]] == 1) << "edge " << v << " - " << g.adj[p] << " joins the parts";
            }
        }
        EXPECT_GT(count[0], 0);
        EXPECT_GT(count[1], 0);
        // A straight cut across the shortest side needs min(kx, ky) * kz nodes
        // (twice that with the mesh diagonals, at most); the separator found is
        // not much larger.
        EXPECT_LE(count[2], (mesh ? 2 : 1) * 2 * std::min(kx, ky) * kz);
    }
}

TEST(NestedDissection, FillOfGridsGrowsAsTheTheorySays)
{
    // Nested dissection leaves nnz(L) growing as n log n on square grids and
    // as n^(4/3) on cubic ones. The exponent of n in nnz(L) / log n (2D) or
    // nnz(L) (3D), fitted by least squares over a range of sizes, stays near
    // the theory's; separators that grow faster than the square root of n
    // (2D) or n^(2/3) (3D), or minimum degree alone, push it up.
    struct Case {
        const char* name;
        int dimension;
        std::vector<int> sides;
        double largestExponent;
    };
    const Case cases[] = {{"square grids", 2, {32, 48, 64, 96, 128, 192}, 1.08},
                          {"cubic grids", 3, {16, 20, 24, 28, 32}, 1.53}};
    for (const Case& c : cases) {
        std::vector<double> x, y;
        for (int side : c.sides) {
            const int n = c.dimension == 2 ? side * side : side * side * side;
            const UpperMatrix a =
                MatrixFromEdges(n, c.dimension == 2 ? GridEdges(side, side, 1) : GridEdges(side, side, side));
            const double fill = static_cast<double>(FactorNonzeros(a, Ordering(a)));
            x.push_back(std::log(n));
            y.push_back(std::log(c.dimension == 2 ? fill / std::log2(n) : fill));
        }
        const double count = static_cast<double>(x.size());
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            sx += x[i];
            sy += y[i];
            sxx += x[i] * x[i];
            sxy += x[i] * y[i];
        }
        const double exponent = (count * sxy - sx * sy) / (count * sxx - sx * sx);
        EXPECT_LE(exponent, c.largestExponent) << c.name;
    }
}

TEST(NestedDissection, FillsLessThanMinimumDegreeOnACube)
{
    const int side = 20;
    const int n = side * side * side;
    const UpperMatrix a = MatrixFromEdges(n, GridEdges(side, side, side));
    const Adjacency adjacency = AdjacencyOf(a);
    std::vector<int> start(adjacency.start), list(adjacency.list), perm(n), invPerm(n), w1(n), w2(n), w3(n), w4(n);
    int estimate = 0;
    mmd(n, start.data(), list.data(), invPerm.data(), perm.data(), 0, w1.data(), w2.data(), w3.data(), w4.data(),
        2000000000, &estimate);
    EXPECT_LT(FactorNonzeros(a, Ordering(a)), FactorNonzeros(a, perm));
}

TEST(NestedDissection, KernelToleratesListsOutsideTheFormat)
{
    // Lists with numbers outside 1..n, self-loops, repeats and entries whose
    // mirror is missing: a permutation all the same, with its inverse.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        const int n = 1 + static_cast<int>(random() % 400);
        std::vector<int> start(1, 1), list;
        for (int v = 1; v <= n; ++v) {
            const int degree = static_cast<int>(random() % 12);
            for (int k = 0; k < degree; ++k) list.push_back(static_cast<int>(random() % (n + 3)) - 1);
            start.push_back(static_cast<int>(list.size()) + 1);
        }
        list.push_back(0);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", n " + std::to_string(n));
        const NdWorkSizes sizes = NdWorkArraySizes(n, start[n] - 1);
        std::vector<int> nodeArrays(sizes.nodeArrays), graphStack(sizes.graphStack), levels(sizes.levels);
        std::vector<int> perm(n, -7), invPerm(n, -7);
        ASSERT_TRUE(nd(n, start.data(), list.data(), invPerm.data(), perm.data(),
                       {nodeArrays.data(), graphStack.data(), levels.data()}));
        ASSERT_TRUE(IsPermutation(perm, n));
        for (int k = 1; k <= n; ++k) EXPECT_EQ(invPerm[perm[k - 1] - 1], k);
    }
}

// The graph stack of a large graph passes 2^31 ints (a 2D grid from about
// 6 10^7 unknowns on), so a record keeps the offset of the one below it in
// 64 bits.
TEST(NestedDissection, RecordsKeepOffsetsBeyond32Bits)
{
    int record[kNdHeaderInts] = {7, 8, 9, 0, 0};
    for (const long long below : {-1LL, 0LL, 12345LL, (1LL << 31) + 5, (1LL << 34) + 3, (1LL << 40) - 1}) {
        NdSetBelow(record, below);
        EXPECT_EQ(NdBelow(record), below);
        EXPECT_EQ(record[0], 7);
        EXPECT_EQ(record[2], 9);
    }
}
