// The multiple minimum degree ordering: valid permutations on many graphs,
// the orderings minimum degree is forced into (checked by the fill they
// leave, counted by a plain elimination of a dense pattern), tolerance of
// self-loops, repeated and foreign neighbours, and of a small maxint.

#include "MinimumDegree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Neighbour lists of an undirected graph on nodes 1..n (index 0 unused).
struct Graph {
    int n = 0;
    std::vector<std::vector<int>> neighbours;

    explicit Graph(int order) : n(order), neighbours(order + 1) {}
    void Connect(int a, int b)
    {
        neighbours[a].push_back(b);
        neighbours[b].push_back(a);
    }
};

struct Ordering {
    std::vector<int> perm;     // new to old, 1-based
    std::vector<int> invPerm;  // old to new, 1-based
    int estimate = -1;
};

// Runs mmd on exactly sized copies of the lists, so that the sanitizers see
// any access outside them.
Ordering Order(const Graph& g, int maxint = 2000000000, int delta = 0)
{
    std::vector<int> adjStart(g.n + 1);
    std::vector<int> adjList;
    adjStart[0] = 1;
    for (int v = 1; v <= g.n; ++v) {
        adjList.insert(adjList.end(), g.neighbours[v].begin(), g.neighbours[v].end());
        adjStart[v] = static_cast<int>(adjList.size()) + 1;
    }
    if (adjList.empty()) adjList.reserve(1);
    Ordering o;
    o.perm.assign(g.n, -7);
    o.invPerm.assign(g.n, -7);
    std::vector<int> w1(g.n), w2(g.n), w3(g.n), w4(g.n);
    mmd(g.n, adjStart.data(), adjList.data(), o.invPerm.data(), o.perm.data(), delta, w1.data(), w2.data(), w3.data(),
        w4.data(), maxint, &o.estimate);
    return o;
}

bool IsInversePair(const Ordering& o, int n)
{
    if (static_cast<int>(o.perm.size()) != n) return false;
    for (int k = 1; k <= n; ++k) {
        int old = o.perm[k - 1];
        if (old < 1 || old > n || o.invPerm[old - 1] != k) return false;
    }
    return true;
}

// Off-diagonal entries of L for the ordering, by eliminating a dense pattern.
long long FactorEntries(const Graph& g, const Ordering& o)
{
    const int n = g.n;
    std::vector<std::vector<char>> a(n + 1, std::vector<char>(n + 1, 0));
    for (int v = 1; v <= n; ++v)
        for (int u : g.neighbours[v])
            if (u != v) a[o.invPerm[v - 1]][o.invPerm[u - 1]] = 1;
    long long entries = 0;
    for (int k = 1; k <= n; ++k) {
        std::vector<int> later;
        for (int i = k + 1; i <= n; ++i)
            if (a[k][i]) later.push_back(i);
        entries += static_cast<long long>(later.size());
        for (int i : later)
            for (int j : later)
                if (i != j) a[i][j] = 1;
    }
    return entries;
}

long long EdgeCount(const Graph& g)
{
    long long ends = 0;
    for (int v = 1; v <= g.n; ++v) ends += static_cast<long long>(g.neighbours[v].size());
    return ends / 2;
}

Graph RandomGraph(int n, double density, std::mt19937& random)
{
    Graph g(n);
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    for (int a = 1; a <= n; ++a)
        for (int b = a + 1; b <= n; ++b)
            if (coin(random) < density) g.Connect(a, b);
    // Shuffle each list: the ordering must not rely on sorted lists.
    for (int v = 1; v <= n; ++v) std::shuffle(g.neighbours[v].begin(), g.neighbours[v].end(), random);
    return g;
}

Graph Path(int n)
{
    Graph g(n);
    for (int v = 1; v < n; ++v) g.Connect(v, v + 1);
    return g;
}

Graph Star(int n, int centre)
{
    Graph g(n);
    for (int v = 1; v <= n; ++v)
        if (v != centre) g.Connect(centre, v);
    return g;
}

// Node 1 joined to every other node, the others joined in a path.
Graph Arrow(int n)
{
    Graph g = Star(n, 1);
    for (int v = 2; v < n; ++v) g.Connect(v, v + 1);
    return g;
}

Graph Complete(int n)
{
    Graph g(n);
    for (int a = 1; a <= n; ++a)
        for (int b = a + 1; b <= n; ++b) g.Connect(a, b);
    return g;
}

Graph RandomTree(int n, std::mt19937& random)
{
    Graph g(n);
    for (int v = 2; v <= n; ++v) g.Connect(v, std::uniform_int_distribution<int>(1, v - 1)(random));
    return g;
}

TEST(Mmd, PermutationsOfSpecialGraphs)
{
    struct Case {
        std::string name;
        Graph graph;
    };
    Graph disconnected(9);
    disconnected.Connect(1, 5);
    disconnected.Connect(5, 9);
    disconnected.Connect(2, 3);
    const std::vector<Case> cases = {
        {"single node", Graph(1)},   {"no edges", Graph(7)},      {"one edge", Path(2)},
        {"complete 6", Complete(6)}, {"complete 31", Complete(31)}, {"star 12", Star(12, 5)},
        {"disconnected", disconnected},
    };
    for (const Case& c : cases) {
        Ordering o = Order(c.graph);
        EXPECT_TRUE(IsInversePair(o, c.graph.n)) << c.name;
        EXPECT_GE(o.estimate, 0) << c.name;
    }
}

TEST(Mmd, PermutationsOfRandomGraphs)
{
    const unsigned seed = 20261222;
    std::mt19937 random(seed);
    for (int trial = 0; trial < 600; ++trial) {
        int n = std::uniform_int_distribution<int>(1, 70)(random);
        double density = std::uniform_real_distribution<double>(0.0, 0.5)(random);
        Graph g = RandomGraph(n, density, random);
        Ordering o = Order(g);
        ASSERT_TRUE(IsInversePair(o, n)) << "seed " << seed << " trial " << trial << " n " << n;
        // Every entry of the graph is an entry of L.
        ASSERT_GE(FactorEntries(g, o), EdgeCount(g)) << "seed " << seed << " trial " << trial;
    }
}

// One supernode per step (delta < 0) and a wider choice (delta > 0) order too.
TEST(Mmd, OtherDeltasGivePermutations)
{
    const unsigned seed = 8;
    std::mt19937 random(seed);
    for (int trial = 0; trial < 200; ++trial) {
        int n = std::uniform_int_distribution<int>(1, 50)(random);
        Graph g = RandomGraph(n, 0.15, random);
        for (int delta : {-1, 1, 3}) {
            Ordering o = Order(g, 2000000000, delta);
            ASSERT_TRUE(IsInversePair(o, n)) << "seed " << seed << " trial " << trial << " delta " << delta;
        }
    }
}

// A graph with no edges leaves no fill, and neither does a complete one; its
// factor is one dense column block, whose row numbers take n-1 subscripts.
TEST(Mmd, EstimateOfGraphsWithoutFill)
{
    EXPECT_EQ(Order(Graph(1)).estimate, 0);
    EXPECT_EQ(Order(Graph(10)).estimate, 0);
    for (int n : {2, 3, 8, 40}) EXPECT_EQ(Order(Complete(n)).estimate, n - 1) << "complete " << n;
}

// Paths, stars, arrows and trees always have a node of least degree whose
// neighbours are already joined, so minimum degree leaves no fill at all.
TEST(Mmd, ForcedOrderingsLeaveNoFill)
{
    struct Case {
        std::string name;
        Graph graph;
        int hub;  // the node minimum degree must keep for the last two (0: none)
    };
    std::mt19937 random(7);
    std::vector<Case> cases = {
        {"path 2", Path(2), 0},           {"path 17", Path(17), 0},      {"star 9 centre 1", Star(9, 1), 1},
        {"star 20 centre 13", Star(20, 13), 13}, {"arrow 15", Arrow(15), 1}, {"arrow 4", Arrow(4), 1},
    };
    for (int trial = 0; trial < 40; ++trial) {
        cases.push_back({"random tree " + std::to_string(trial), RandomTree(2 + trial * 3, random), 0});
    }
    for (const Case& c : cases) {
        Ordering o = Order(c.graph);
        ASSERT_TRUE(IsInversePair(o, c.graph.n)) << c.name;
        EXPECT_EQ(FactorEntries(c.graph, o), EdgeCount(c.graph)) << c.name;
        if (c.hub != 0) {
            EXPECT_GE(o.invPerm[c.hub - 1], c.graph.n - 1) << c.name;
        }
    }
}

// A path of 5 forces the ends first; the middle node, of degree 2 to the end,
// is eliminated last or next to last.
TEST(Mmd, PathStartsAtItsEnds)
{
    Ordering o = Order(Path(5));
    ASSERT_TRUE(IsInversePair(o, 5));
    EXPECT_TRUE(o.perm[0] == 1 || o.perm[0] == 5);
    EXPECT_GE(o.invPerm[2], 4);
}

// Self-loops, neighbours listed twice and numbers that name no node are
// ignored: the ordering is the one of the clean graph.
TEST(Mmd, IgnoresSelfLoopsAndRepeatedNeighbours)
{
    const unsigned seed = 99;
    std::mt19937 random(seed);
    for (int trial = 0; trial < 200; ++trial) {
        int n = std::uniform_int_distribution<int>(1, 40)(random);
        Graph clean = RandomGraph(n, 0.15, random);
        Graph dirty = clean;
        for (int v = 1; v <= n; ++v) {
            std::vector<int>& list = dirty.neighbours[v];
            std::vector<int> noisy;
            for (int u : list) {
                noisy.push_back(u);
                if (random() % 3 == 0) noisy.push_back(u);  // repeated after its first place
                if (random() % 5 == 0) noisy.push_back(v);  // self-loop
                if (random() % 7 == 0) noisy.push_back(random() % 2 ? 0 : n + 1 + static_cast<int>(random() % 5));
            }
            if (random() % 4 == 0) noisy.push_back(v);
            list = noisy;
        }
        Ordering expected = Order(clean);
        Ordering got = Order(dirty);
        ASSERT_EQ(got.perm, expected.perm) << "seed " << seed << " trial " << trial;
        ASSERT_EQ(got.invPerm, expected.invPerm) << "seed " << seed << " trial " << trial;
        ASSERT_EQ(got.estimate, expected.estimate) << "seed " << seed << " trial " << trial;
    }
}

// A maxint just above what one degree update needs forces the tags to be
// reset over and over; the ordering does not change.
TEST(Mmd, SmallMaxintGivesTheSameOrdering)
{
    const unsigned seed = 5;
    std::mt19937 random(seed);
    for (int trial = 0; trial < 100; ++trial) {
        int n = std::uniform_int_distribution<int>(1, 50)(random);
        Graph g = RandomGraph(n, 0.2, random);
        Ordering expected = Order(g);
        Ordering got = Order(g, n + 5);
        ASSERT_EQ(got.perm, expected.perm) << "seed " << seed << " trial " << trial;
        ASSERT_EQ(got.estimate, expected.estimate) << "seed " << seed << " trial " << trial;
    }
}

// Graphs that are not symmetric, which no matrix gives, must still come back
// as a valid permutation without any access outside the arrays.
TEST(Mmd, SurvivesListsThatAreNotSymmetric)
{
    const unsigned seed = 31;
    std::mt19937 random(seed);
    for (int trial = 0; trial < 300; ++trial) {
        int n = std::uniform_int_distribution<int>(1, 30)(random);
        Graph g(n);
        for (int v = 1; v <= n; ++v) {
            int count = std::uniform_int_distribution<int>(0, 6)(random);
            for (int k = 0; k < count; ++k) g.neighbours[v].push_back(1 + static_cast<int>(random() % n));
        }
        Ordering o = Order(g);
        ASSERT_TRUE(IsInversePair(o, n)) << "seed " << seed << " trial " << trial;
    }
}

}  // namespace
