// Fill-reducing orderings side by side: this library's nested dissection
// (nd) and multiple minimum degree (mmd) against METIS nested dissection
// (METIS_NodeND) and SuiteSparse AMD, on the test matrices of data/ (and of
// any further directories named) and on grid stencils. For each ordering:
// nnz(L) (off-diagonal) and flops (sum over columns of the squared column
// count, diagonal included) from one column-count routine; ordering times as
// ratios (nd to METIS, mmd to AMD), the best of interleaved rounds; and for
// mmd the compressed subscripts the symbolic factorization uses against the
// estimate mmd returns.
//
// Usage: OrderingBench [data directory] [--only TEXT] [--rounds R] [--no-large] [more .mtx files]
//   --only: just the matrices whose name contains TEXT; --rounds: the rounds of
//   every timing (default 20, 5 or 3 by size); --no-large: skip n > 200000.

#include "CholeskyKernels.h"
#include "MatrixMarket.h"
#include "MinimumDegree.h"
#include "NestedDissectionOrder.h"

#include <amd.h>
#include <metis.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Symmetric pattern without the diagonal, 0-based: the neighbours of v are
// adj[start[v] .. start[v+1]-1].
struct Graph {
    std::string name;
    int n = 0;
    std::vector<int> start;
    std::vector<int> adj;
};

// Builds a graph from the neighbour lists a callback produces for each node.
Graph FromNeighbours(const std::string& name, int n, const std::function<void(int, std::vector<int>&)>& neighbours)
{
    Graph g;
    g.name = name;
    g.n = n;
    g.start.assign(n + 1, 0);
    std::vector<int> row;
    for (int v = 0; v < n; ++v) {
        row.clear();
        neighbours(v, row);
        g.adj.insert(g.adj.end(), row.begin(), row.end());
        g.start[v + 1] = static_cast<int>(g.adj.size());
    }
    return g;
}

// Stencil on a side^dim grid: the points within `reach` in every coordinate
// (box stencil) or the axis neighbours only.
Graph Grid(int side, int dim, bool box, const std::string& name)
{
    int n = 1;
    for (int d = 0; d < dim; ++d) n *= side;
    return FromNeighbours(name, n, [=](int v, std::vector<int>& row) {
        int c[3] = {v % side, (v / side) % side, dim == 3 ? v / (side * side) : 0};
        int zRange = dim == 3 ? 1 : 0;
        for (int dz = -zRange; dz <= zRange; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int nonzero = (dx != 0) + (dy != 0) + (dz != 0);
                    if (nonzero == 0 || (!box && nonzero != 1)) continue;
                    int x = c[0] + dx, y = c[1] + dy, z = c[2] + dz;
                    if (x < 0 || y < 0 || z < 0 || x >= side || y >= side || (dim == 3 && z >= side)) continue;
                    row.push_back(x + side * (y + side * z));
                }
    });
}

// The pattern of a symmetric Matrix Market file, off-diagonal entries only.
bool ReadGraph(const std::string& path, const std::string& name, Graph& g)
{
    MatrixMarketMatrix m;
    if (!ReadMatrixMarketMatrix(path, m).Ok()) return false;
    std::vector<std::vector<int>> lists(m.n);
    for (int j = 0; j < m.n; ++j) {
        for (int p = m.colptr[j]; p < m.colptr[j + 1]; ++p) {
            int i = m.rowind[p] - 1;
            if (i == j) continue;
            lists[i].push_back(j);
            lists[j].push_back(i);
        }
    }
    g = FromNeighbours(name, m.n, [&](int v, std::vector<int>& row) { row = lists[v]; });
    return true;
}

double Seconds(const std::function<void()>& run)
{
    auto t0 = std::chrono::steady_clock::now();
    run();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

// Column counts of L (off-diagonal) for the ordering newToOld: elimination
// tree by path compression, then each row's subtree walked from its entries.
std::vector<long long> ColumnCounts(const Graph& g, const std::vector<int>& newToOld)
{
    const int n = g.n;
    std::vector<int> oldToNew(n), parent(n, -1), ancestor(n, -1), mark(n, -1);
    for (int k = 0; k < n; ++k) oldToNew[newToOld[k]] = k;
    for (int k = 0; k < n; ++k) {
        int v = newToOld[k];
        for (int p = g.start[v]; p < g.start[v + 1]; ++p) {
            for (int i = oldToNew[g.adj[p]]; i != -1 && i < k;) {
                int next = ancestor[i];
                ancestor[i] = k;
                if (next == -1) parent[i] = k;
                i = next;
            }
        }
    }
    std::vector<long long> count(n, 0);
    for (int k = 0; k < n; ++k) {
        mark[k] = k;
        int v = newToOld[k];
        for (int p = g.start[v]; p < g.start[v + 1]; ++p) {
            for (int j = oldToNew[g.adj[p]]; j < k && mark[j] != k; j = parent[j]) {
                ++count[j];
                mark[j] = k;
            }
        }
    }
    return count;
}

struct Fill {
    double nnzL = 0;
    double flops = 0;
};

Fill FillOf(const Graph& g, const std::vector<int>& newToOld)
{
    Fill f;
    for (long long c : ColumnCounts(g, newToOld)) {
        f.nnzL += static_cast<double>(c);
        f.flops += static_cast<double>(c + 1) * static_cast<double>(c + 1);
    }
    return f;
}

bool IsPermutation(const std::vector<int>& p)
{
    std::vector<char> seen(p.size(), 0);
    for (int v : p) {
        if (v < 0 || v >= static_cast<int>(p.size()) || seen[v]) return false;
        seen[v] = 1;
    }
    return true;
}

// The four orderings of one graph, each as new to old (0-based), with its
// best time over the rounds.
struct Orderings {
    std::vector<int> nd, mmd, metis, amd;
    double ndSeconds = 1e300, mmdSeconds = 1e300, metisSeconds = 1e300, amdSeconds = 1e300;
    int mmdEstimate = 0;
};

// Best of `rounds` runs of each ordering, taking turns in every round, so
// that a slow spell of a shared machine falls on all of them. Ours are timed
// with the copy of the graph into their 1-based arrays.
Orderings RunOrderings(const Graph& g, int rounds)
{
    const int n = g.n;
    const int entries = static_cast<int>(g.adj.size());
    std::vector<int> start(n + 1), adj(g.adj.size() + 1), perm(n), invPerm(n), w1(n), w2(n), w3(n), w4(n);
    std::vector<int> ndPerm(n), ndInvPerm(n);
    const NdWorkSizes sizes = NdWorkArraySizes(n, entries);
    std::vector<int> nodeArrays(sizes.nodeArrays), graphStack(sizes.graphStack), levels(sizes.levels);
    std::vector<idx_t> xadj(g.start.begin(), g.start.end()), adjncy(g.adj.begin(), g.adj.end());
    std::vector<idx_t> metisPerm(n), metisInverse(n);
    Orderings o;
    o.amd.assign(n, 0);
    auto copyGraph = [&] {
        for (int v = 0; v <= n; ++v) start[v] = g.start[v] + 1;
        for (int p = 0; p < entries; ++p) adj[p] = g.adj[p] + 1;
    };
    for (int round = 0; round < rounds; ++round) {
        o.ndSeconds = std::min(o.ndSeconds, Seconds([&] {
            copyGraph();
            nd(n, start.data(), adj.data(), ndInvPerm.data(), ndPerm.data(),
               {nodeArrays.data(), graphStack.data(), levels.data()});
        }));
        o.metisSeconds = std::min(o.metisSeconds, Seconds([&] {
            idx_t order = n;
            METIS_NodeND(&order, xadj.data(), adjncy.data(), nullptr, nullptr, metisPerm.data(), metisInverse.data());
        }));
        o.mmdSeconds = std::min(o.mmdSeconds, Seconds([&] {
            copyGraph();
            mmd(n, start.data(), adj.data(), invPerm.data(), perm.data(), 0, w1.data(), w2.data(), w3.data(),
                w4.data(), 2000000000, &o.mmdEstimate);
        }));
        o.amdSeconds = std::min(o.amdSeconds, Seconds([&] {
            amd_order(n, g.start.data(), g.adj.data(), o.amd.data(), nullptr, nullptr);
        }));
    }
    o.nd.resize(n);
    o.mmd.resize(n);
    for (int k = 0; k < n; ++k) {
        o.nd[k] = ndPerm[k] - 1;
        o.mmd[k] = perm[k] - 1;
    }
    o.metis.assign(metisPerm.begin(), metisPerm.end());
    return o;
}

// Subscripts the symbolic factorization uses for the ordering, with room for
// every entry of L; -1 when it fails.
long long SubscriptsUsed(const Graph& g, const std::vector<int>& newToOld, double nnzL)
{
    const int n = g.n;
    std::vector<int> start(n + 1), adj(g.adj.size() + 1), perm(n), invPerm(n);
    for (int v = 0; v <= n; ++v) start[v] = g.start[v] + 1;
    for (std::size_t p = 0; p < g.adj.size(); ++p) adj[p] = g.adj[p] + 1;
    for (int k = 0; k < n; ++k) {
        perm[k] = newToOld[k] + 1;
        invPerm[newToOld[k]] = k + 1;
    }
    int capacity = static_cast<int>(std::min(nnzL + 1, 2.0e9));
    std::vector<int> columnStart(n + 1), subscriptStart(n + 1), subscripts(capacity + 1);
    std::vector<int> reachLink(n), mergeLink(n), marker(n), listedIn(n);
    int factorNonzeros = 0, subscriptCount = 0;
    const OrderedGraph graph{n, OneBased<const int>(start.data()), OneBased<const int>(adj.data()),
                             OneBased<const int>(perm.data()), OneBased<const int>(invPerm.data())};
    const int status = SymbolicFactorizeByMerging(
        graph, {columnStart.data(), subscriptStart.data(), subscripts.data(), capacity},
        {reachLink.data(), mergeLink.data(), marker.data(), listedIn.data()}, factorNonzeros, subscriptCount);
    return status == 0 ? subscriptCount : -1;
}

struct Row {
    std::string name;
    int n = 0;
    bool valid = false;
    Fill nd, mmd, metis, amd;
    Orderings o;
    long long used = 0;
};

Row Compare(const Graph& g, int roundsAsked)
{
    const int n = g.n;
    const int rounds = roundsAsked > 0 ? roundsAsked : n < 10000 ? 20 : n < 200000 ? 5 : 3;
    Row row;
    row.name = g.name;
    row.n = n;
    row.o = RunOrderings(g, rounds);
    const Orderings& o = row.o;
    if (!IsPermutation(o.nd) || !IsPermutation(o.mmd) || !IsPermutation(o.amd) || !IsPermutation(o.metis)) {
        std::printf("%s: an ordering is not a permutation\n", g.name.c_str());
        return row;
    }
    row.valid = true;
    row.nd = FillOf(g, o.nd);
    row.mmd = FillOf(g, o.mmd);
    row.metis = FillOf(g, o.metis);
    row.amd = FillOf(g, o.amd);
    row.used = SubscriptsUsed(g, o.mmd, row.mmd.nnzL);
    return row;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dataDir = ZEVRA_BENCH_DATA;
    std::string only;
    int rounds = 0;
    bool large = true;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (arg == "--no-large") {
            large = false;
        } else if (i == 1 && arg.find(".mtx") == std::string::npos) {
            dataDir = arg;
        } else {
            files.push_back(arg);
        }
    }
    std::vector<Graph> graphs;
    for (const char* name : {"bcsstk01", "494_bus", "dwt_992", "jagmesh7", "bcsstk13"}) {
        Graph g;
        if (ReadGraph(dataDir + "/" + name + ".mtx", name, g)) {
            graphs.push_back(std::move(g));
        } else {
            std::printf("cannot read %s/%s.mtx\n", dataDir.c_str(), name);
        }
    }
    for (const std::string& path : files) {
        std::string name = path.substr(path.find_last_of('/') + 1);
        Graph g;
        if (ReadGraph(path, name.substr(0, name.find('.')), g)) {
            graphs.push_back(std::move(g));
        } else {
            std::printf("cannot read %s\n", path.c_str());
        }
    }
    graphs.push_back(Grid(300, 2, false, "2D 5-pt 300^2"));
    graphs.push_back(Grid(1000, 2, false, "2D 5-pt 1000^2"));
    graphs.push_back(Grid(500, 2, true, "2D 9-pt 500^2"));
    graphs.push_back(Grid(30, 3, false, "3D 7-pt 30^3"));
    graphs.push_back(Grid(50, 3, false, "3D 7-pt 50^3"));
    graphs.push_back(Grid(30, 3, true, "3D 27-pt 30^3"));

    std::printf("%-16s %8s | %11s %11s %11s %11s | %6s %6s %6s | %9s %9s %9s %9s | %7s %7s %9s | %9s %9s\n",
                "matrix", "n", "nnzL nd", "nnzL mmd", "nnzL metis", "nnzL amd", "nd/met", "mmd/met", "amd/met",
                "flops nd", "flops mmd", "flops met", "flops amd", "t nd/met", "t mmd/amd", "t met [s]", "subs used",
                "estimate");
    double logFill = 0;
    int counted = 0;
    double worstFill = 0, worstTime = 0, worstMmdTime = 0;
    for (const Graph& g : graphs) {
        if (g.name.find(only) == std::string::npos || (!large && g.n > 200000)) continue;
        Row r = Compare(g, rounds);
        if (!r.valid) continue;
        const double fillRatio = r.nd.nnzL / std::max(1.0, r.metis.nnzL);
        const double timeRatio = r.o.ndSeconds / std::max(1e-9, r.o.metisSeconds);
        const double mmdTimeRatio = r.o.mmdSeconds / std::max(1e-9, r.o.amdSeconds);
        std::printf("%-16s %8d | %11.0f %11.0f %11.0f %11.0f | %6.3f %6.3f %6.3f | %9.3e %9.3e %9.3e %9.3e | %7.2f "
                    "%7.2f %9.4f | %9lld %9d\n",
                    r.name.c_str(), r.n, r.nd.nnzL, r.mmd.nnzL, r.metis.nnzL, r.amd.nnzL, fillRatio,
                    r.mmd.nnzL / std::max(1.0, r.metis.nnzL), r.amd.nnzL / std::max(1.0, r.metis.nnzL), r.nd.flops,
                    r.mmd.flops, r.metis.flops, r.amd.flops, timeRatio, mmdTimeRatio, r.o.metisSeconds, r.used,
                    r.o.mmdEstimate);
        std::fflush(stdout);
        logFill += std::log(std::max(fillRatio, 1e-9));
        ++counted;
        worstFill = std::max(worstFill, fillRatio);
        if (r.n >= 10000) {
            worstTime = std::max(worstTime, timeRatio);
            worstMmdTime = std::max(worstMmdTime, mmdTimeRatio);
        }
    }
    std::printf("nnz(L) nd/metis: geometric mean %.3f, worst %.3f; time with n >= 10000, worst nd/metis %.2f, "
                "worst mmd/amd %.2f\n",
                std::exp(logFill / std::max(1, counted)), worstFill, worstTime, worstMmdTime);
    return 0;
}
