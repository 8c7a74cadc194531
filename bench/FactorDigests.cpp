// One line of 64-bit digests per matrix and ordering, so that a change of
// the kernels or the drivers can show it keeps every bit: run it before and
// after, and compare the outputs line by line (diff). For the bundled
// matrices and the grids of the solver benchmarks, each
//   mmd      Factorize (multiple minimum degree, the factorization's loaders)
//   mmd-rev  Analyze, then Refactorize of the same matrix with each column's
//            off-diagonal entries in reverse order (a pattern the analysis
//            did not keep: the check and the loading by cursors)
//   nd       NestedDissection, Analyze with it, Refactorize (kept slots)
// prints the digests of the ordering, the structure of L (columnStart,
// subscriptStart, the subscripts in use and both counts), the factor's
// off-diagonal values and its diagonal, one Solve, one MultiSolve of 8
// right-hand sides, and LogDeterminant (its bits). A digest is FNV-1a over
// the bytes; a step that fails prints its result code instead.
//
// Usage: FactorDigests [--only NAME[,NAME...]] [--data DIR] [--force PATH[,PATH...]] [--large]
//   --only keeps the matrices whose name contains one of the NAMEs; --force
//   takes the named kernel paths (ForcedPaths.cpp) instead of the policy's,
//   which must leave every digest as it is. --large adds the 3D grids of the
//   numeric benchmark, 7-point 40^3, 50^3 and 60^3 and 27-point 40^3, with
//   the nested dissection ordering only (minimum degree leaves them several
//   times the fill and the time).

#include "BenchMatrixMarket.h"
#include "ForcedPaths.h"
#include "Matrices.h"
#include "SolverInternals.h"
#include "ZevraSparse.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// FNV-1a, 64 bits, over bytes fed in order.
class Digest {
public:
    void Add(const void* data, std::size_t bytes)
    {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i) {
            state = (state ^ p[i]) * 0x100000001b3ULL;
        }
    }
    template <class T>
    void AddArray(const T* data, long long count)
    {
        if (count > 0) {
            Add(data, sizeof(T) * static_cast<std::size_t>(count));
        }
    }
    void AddInt(int value) { Add(&value, sizeof value); }
    std::uint64_t Value() const { return state; }

private:
    std::uint64_t state = 0xcbf29ce484222325ULL;
};

std::string Hex(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// The matrix with each column's off-diagonal entries in reverse order.
BenchMatrix Reversed(const BenchMatrix& a)
{
    BenchMatrix r = a;
    for (int j = 0; j < a.n; ++j) {
        const int first = a.colptr[j];
        const int diagonal = a.colptr[j + 1] - 1;
        for (int p = first; p < diagonal; ++p) {
            r.rowind[p] = a.rowind[first + diagonal - 1 - p];
            r.values[p] = a.values[first + diagonal - 1 - p];
        }
    }
    return r;
}

// Right-hand side r of a set: exact binary fractions that vary along the vector.
std::vector<double> RightHandSide(int n, int r)
{
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i) {
        b[i] = 1.0 + 0.125 * ((i * 7 + r * 3) % 17) - 0.25 * r;
    }
    return b;
}

// The digests of a factorized object, as one line's fields.
std::string DescribeFactor(ZevraSparse& s)
{
    const FactorStorage f = ZevraSparseInternals::Storage(s);
    const int n = f.order;
    Digest ordering, structure, values, diagonal, solve, multiSolve, logDet;
    ordering.AddArray(f.perm, n);
    structure.AddInt(f.factorNonzeros);
    structure.AddInt(f.subscriptCount);
    structure.AddArray(f.columnStart, n + 1LL);
    structure.AddArray(f.subscriptStart, n + 1LL);
    structure.AddArray(f.subscripts, f.subscriptCount);
    values.AddArray(f.factorValues, f.factorNonzeros);
    diagonal.AddArray(f.diagonal, n);

    std::string line = " n=" + std::to_string(n) + " nnzL=" + std::to_string(f.factorNonzeros) +
                       " ordering=" + Hex(ordering.Value()) + " structure=" + Hex(structure.Value()) +
                       " values=" + Hex(values.Value()) + " diagonal=" + Hex(diagonal.Value());

    std::vector<double> one = RightHandSide(n, 0);
    double* rhs = one.data();
    const int solved = s.Solve(n, rhs);
    solve.AddArray(one.data(), n);
    line += solved == 0 ? " solve=" + Hex(solve.Value()) : " solve=result" + std::to_string(solved);

    std::vector<std::vector<double>> block;
    std::vector<char*> list;
    for (int r = 0; r < 8; ++r) {
        block.push_back(RightHandSide(n, r));
    }
    for (std::vector<double>& b : block) {
        list.push_back(reinterpret_cast<char*>(b.data()));
    }
    char** rhsList = list.data();
    const int multiSolved = s.MultiSolve(n, 8, rhsList);
    for (const std::vector<double>& b : block) {
        multiSolve.AddArray(b.data(), n);
    }
    line += multiSolved == 0 ? " multisolve8=" + Hex(multiSolve.Value())
                             : " multisolve8=result" + std::to_string(multiSolved);

    double value = 0.0;
    const int determined = s.LogDeterminant(value);
    logDet.Add(&value, sizeof value);
    line += determined == 0 ? " logdet=" + Hex(logDet.Value()) : " logdet=result" + std::to_string(determined);
    return line;
}

// The matrix as the solver takes it: arrays of its own, which the calls may
// shift while they run.
struct Input {
    explicit Input(const BenchMatrix& a) : n(a.n), colptr(a.colptr), rowind(a.rowind), values(a.values) {}
    int Nonzeros() const { return static_cast<int>(rowind.size()); }
    int n;
    std::vector<int> colptr, rowind;
    std::vector<double> values;
};

void PrintLine(const std::string& name, const char* how, int result, ZevraSparse& s)
{
    std::printf("%s %s", name.c_str(), how);
    if (result != 0) {
        std::printf(" result=%d\n", result);
    } else {
        std::printf("%s\n", DescribeFactor(s).c_str());
    }
    std::fflush(stdout);
}

// A fresh object that takes the kernel paths of choice.
class Solver : public ZevraSparse {
public:
    explicit Solver(const KernelChoice& choice)
    {
        if (!ZevraSparseInternals::SetKernelChoice(*this, choice)) {
            std::printf("the kernel paths could not be set\n");
        }
    }
};

void DigestMatrix(const BenchMatrix& a, const KernelChoice& choice, bool ndOnly)
{
    Input input(a);
    if (!ndOnly) {
        Solver s(choice);
        const int result =
            s.Factorize(input.n, input.Nonzeros(), input.colptr.data(), input.rowind.data(), input.values.data());
        PrintLine(a.name, "mmd", result, s);
    }
    if (!ndOnly) {
        Input reversed(Reversed(a));
        Solver s(choice);
        int result = s.Analyze(input.n, input.Nonzeros(), input.colptr.data(), input.rowind.data(), nullptr);
        if (result == 0) {
            result = s.Refactorize(reversed.n, reversed.Nonzeros(), reversed.colptr.data(), reversed.rowind.data(),
                                   reversed.values.data());
        }
        PrintLine(a.name, "mmd-rev", result, s);
    }
    {
        Solver s(choice);
        std::vector<int> ordering(a.n);
        int result = ZevraSparse::NestedDissection(input.n, input.Nonzeros(), input.colptr.data(),
                                                   input.rowind.data(), ordering.data());
        if (result == 0) {
            result = s.Analyze(input.n, input.Nonzeros(), input.colptr.data(), input.rowind.data(), ordering.data());
        }
        if (result == 0) {
            result = s.Refactorize(input.n, input.Nonzeros(), input.colptr.data(), input.rowind.data(),
                                   input.values.data());
        }
        PrintLine(a.name, "nd", result, s);
    }
}

std::vector<std::string> SplitCommas(const std::string& list)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) {
            parts.push_back(list.substr(start, comma - start));
        }
        start = comma + 1;
    }
    return parts;
}

bool Wanted(const std::vector<std::string>& only, const std::string& name)
{
    if (only.empty()) {
        return true;
    }
    for (const std::string& part : only) {
        if (name.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> only;
    std::string dataDir = ZEVRA_BENCH_DATA;
    KernelChoice choice;
    bool large = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--large") {
            large = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "missing value after %s\nusage: FactorDigests [--only NAME[,NAME...]] [--data DIR] [--force PATH[,PATH...]] [--large]\n",
                         flag.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        if (flag == "--only") {
            const std::vector<std::string> parts = SplitCommas(value);
            only.insert(only.end(), parts.begin(), parts.end());
        } else if (flag == "--data") {
            dataDir = value;
        } else if (flag == "--force") {
            std::string unknown;
            if (!AddForcedPaths(value, choice, unknown)) {
                std::fprintf(stderr, "unknown path %s; --force takes:\n%s", unknown.c_str(), ForcedPathsHelp());
                return 2;
            }
        } else {
            std::fprintf(stderr, "unknown option %s\nusage: FactorDigests [--only NAME[,NAME...]] [--data DIR] [--force PATH[,PATH...]] [--large]\n",
                         flag.c_str());
            return 2;
        }
    }
    std::vector<BenchSource> sources =
        SolverBenchSources(dataDir, {"bcsstk01", "494_bus", "dwt_992", "jagmesh7", "bcsstk13"});
    const std::size_t ordinary = sources.size();
    if (large) {
        for (int side : {40, 50, 60}) {
            sources.push_back({GridName3D(side, false), [side] { return Grid3D(side, false); }});
        }
        sources.push_back({GridName3D(40, true), [] { return Grid3D(40, true); }});
    }
    for (std::size_t m = 0; m < sources.size(); ++m) {
        const BenchSource& source = sources[m];
        if (!Wanted(only, source.name)) {
            continue;
        }
        const BenchMatrix a = source.make();
        if (a.n == 0) {
            std::printf("%s unreadable\n", source.name.c_str());
            continue;
        }
        DigestMatrix(a, choice, m >= ordinary);
    }
    return 0;
}
