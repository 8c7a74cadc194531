// Fill-reducing orderings side by side: this library's multiple minimum
// degree (mmd) against SuiteSparse AMD and METIS nested dissection, on the
// test matrices of data/ and on grid stencils. For each ordering: nnz(L)
// (off-diagonal) and flops (sum over columns of the squared column count,
// diagonal included) from one column-count routine; the ordering time of mmd
// and METIS as a ratio to AMD's; and for mmd the compressed subscripts the
// symbolic factorization uses against the estimate mmd returns.
//
// Usage: OrderingBench [data directory]

#include "CholeskyKernels.h"
#include "MatrixMarket.h"
#include "mmd.h"

#include <amd.h>
#include <metis.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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

struct MmdResult {
    std::vector<int> newToOld;
    int estimate = 0;
    double seconds = 0;
};

// Best of `rounds` runs each of mmd (with the copy of the graph into its
// 1-based work arrays) and AMD, taking turns, so that a slow spell of a
// shared machine falls on both.
MmdResult RunMmdAgainstAmd(const Graph& g, int rounds, std::vector<int>& amdPerm, double& amdSeconds)
{
    const int n = g.n;
    std::vector<int> start(n + 1), adj(g.adj.size() + 1), perm(n), invPerm(n), w1(n), w2(n), w3(n), w4(n);
    MmdResult r;
    r.seconds = 1e300;
    amdSeconds = 1e300;
    amdPerm.assign(n, 0);
    for (int round = 0; round < rounds; ++round) {
        r.seconds = std::min(r.seconds, Seconds([&] {
            for (int v = 0; v <= n; ++v) start[v] = g.start[v] + 1;
            for (std::size_t p = 0; p < g.adj.size(); ++p) adj[p] = g.adj[p] + 1;
            mmd(n, start.data(), adj.data(), invPerm.data(), perm.data(), 0, w1.data(), w2.data(), w3.data(),
                w4.data(), 2000000000, &r.estimate);
        }));
        amdSeconds = std::min(amdSeconds, Seconds([&] {
            amd_order(n, g.start.data(), g.adj.data(), amdPerm.data(), nullptr, nullptr);
        }));
    }
    r.newToOld.resize(n);
    for (int k = 0; k < n; ++k) r.newToOld[k] = perm[k] - 1;
    return r;
}

// Subscripts the symbolic factorization uses for the ordering, with room for
// every entry of L; -1 when it fails.
long long SubscriptsUsed(const Graph& g, const std::vector<int>& newToOld, double nnzL)
{
    int n = g.n;
    std::vector<int> start(n + 1), adj(g.adj.size() + 1), perm(n), invPerm(n);
    for (int v = 0; v <= n; ++v) start[v] = g.start[v] + 1;
    for (std::size_t p = 0; p < g.adj.size(); ++p) adj[p] = g.adj[p] + 1;
    for (int k = 0; k < n; ++k) {
        perm[k] = newToOld[k] + 1;
        invPerm[newToOld[k]] = k + 1;
    }
    int capacity = static_cast<int>(std::min(nnzL + 1, 2.0e9));
    std::vector<int> columnStart(n + 1), subscriptStart(n + 1), subscripts(capacity + 1);
    std::vector<int> reachLink(n), mergeLink(n), marker(n);
    int factorNonzeros = 0, subscriptCount = capacity, status = 0;
    SymbolicFactorize(&n, start.data(), adj.data(), perm.data(), invPerm.data(), columnStart.data(),
                      &factorNonzeros, subscriptStart.data(), subscripts.data(), &subscriptCount,
                      reachLink.data(), mergeLink.data(), marker.data(), &status);
    return status == 0 ? subscriptCount : -1;
}

struct Row {
    std::string name;
    int n = 0;
    Fill mmd, amd, metis;
    double mmdSeconds = 0, amdSeconds = 0, metisSeconds = 0;
    long long used = 0;
    int estimate = 0;
};

Row Compare(const Graph& g)
{
    const int n = g.n;
    const int rounds = n < 10000 ? 30 : n < 200000 ? 7 : 3;
    Row row;
    row.name = g.name;
    row.n = n;

    std::vector<int> amdPerm;
    MmdResult ours = RunMmdAgainstAmd(g, rounds, amdPerm, row.amdSeconds);
    row.mmdSeconds = ours.seconds;
    row.estimate = ours.estimate;

    std::vector<idx_t> xadj(g.start.begin(), g.start.end()), adjncy(g.adj.begin(), g.adj.end());
    std::vector<idx_t> metisPerm(n), metisInverse(n);
    idx_t order = n;
    row.metisSeconds = Seconds([&] {
        METIS_NodeND(&order, xadj.data(), adjncy.data(), nullptr, nullptr, metisPerm.data(), metisInverse.data());
    });
    std::vector<int> metisNewToOld(metisPerm.begin(), metisPerm.end());

    if (!IsPermutation(ours.newToOld) || !IsPermutation(amdPerm) || !IsPermutation(metisNewToOld)) {
        std::printf("%s: an ordering is not a permutation\n", g.name.c_str());
        return row;
    }
    row.mmd = FillOf(g, ours.newToOld);
    row.amd = FillOf(g, amdPerm);
    row.metis = FillOf(g, metisNewToOld);
    row.used = SubscriptsUsed(g, ours.newToOld, row.mmd.nnzL);
    return row;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string dataDir = argc > 1 ? argv[1] : ZEVRA_BENCH_DATA;
    std::vector<Graph> graphs;
    for (const char* name : {"bcsstk01", "494_bus", "dwt_992", "jagmesh7", "bcsstk13"}) {
        Graph g;
        if (ReadGraph(dataDir + "/" + name + ".mtx", name, g)) {
            graphs.push_back(std::move(g));
        } else {
            std::printf("cannot read %s/%s.mtx\n", dataDir.c_str(), name);
        }
    }
    graphs.push_back(Grid(300, 2, false, "2D 5-pt 300^2"));
    graphs.push_back(Grid(1000, 2, false, "2D 5-pt 1000^2"));
    graphs.push_back(Grid(500, 2, true, "2D 9-pt 500^2"));
    graphs.push_back(Grid(30, 3, false, "3D 7-pt 30^3"));
    graphs.push_back(Grid(50, 3, false, "3D 7-pt 50^3"));
    graphs.push_back(Grid(30, 3, true, "3D 27-pt 30^3"));

    std::printf("%-16s %8s | %12s %12s %12s | %7s %7s | %10s %10s %10s | %9s %9s %9s | %9s %9s %6s\n", "matrix", "n",
                "nnzL mmd", "nnzL amd", "nnzL metis", "mmd/amd", "met/amd", "flops mmd", "flops amd", "flops met",
                "t mmd/amd", "t met/amd", "t amd [s]", "subs used", "estimate", "ratio");
    double logFill = 0;
    int counted = 0;
    double worstFill = 0, worstTime = 0;
    for (const Graph& g : graphs) {
        Row r = Compare(g);
        double fillRatio = r.mmd.nnzL / std::max(1.0, r.amd.nnzL);
        double timeRatio = r.mmdSeconds / std::max(1e-9, r.amdSeconds);
        std::printf("%-16s %8d | %12.0f %12.0f %12.0f | %7.3f %7.3f | %10.3e %10.3e %10.3e | %9.2f %9.2f %9.4f | %9lld "
                    "%9d %6.3f\n",
                    r.name.c_str(), r.n, r.mmd.nnzL, r.amd.nnzL, r.metis.nnzL, fillRatio,
                    r.metis.nnzL / std::max(1.0, r.amd.nnzL), r.mmd.flops, r.amd.flops, r.metis.flops, timeRatio,
                    r.metisSeconds / std::max(1e-9, r.amdSeconds), r.amdSeconds, r.used, r.estimate,
                    r.estimate > 0 ? static_cast<double>(r.used) / r.estimate : 1.0);
        std::fflush(stdout);
        logFill += std::log(fillRatio);
        ++counted;
        worstFill = std::max(worstFill, fillRatio);
        if (r.n >= 10000) worstTime = std::max(worstTime, timeRatio);
    }
    std::printf("nnz(L) mmd/amd: geometric mean %.3f, worst %.3f; mmd/amd time, worst with n >= 10000: %.2f\n",
                std::exp(logFill / counted), worstFill, worstTime);
    return 0;
}
