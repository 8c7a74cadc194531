// MumpsBench: the library's Factorize on this machine against MUMPS over MPI
// on 1, 2 and 4 ranks of it, on the 3D 7-point 50^3 and 60^3 grids, so that
// the point where a host gains by moving to MUMPS is read off a measurement.
// MUMPS runs as zevra-solve --engine mumps runs it (zevra-mumps-worker under
// mpirun, one BLAS thread per rank); its times are those of its analysis
// and factorization inside the worker, without mpirun's start. Every
// contender runs once per round, in turn, and keeps its best time.
//
// Usage: MumpsBench [--sides 50,60] [--rounds 2] [--ranks 1,2,4]
//                   [--mpirun-options WORDS]

#include "Matrices.h"
#include "MumpsEngine.h"
#include "Residual.h"
#include "ZevraSparse.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<int> IntList(const std::string& text)
{
    std::vector<int> values;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        values.push_back(std::atoi(item.c_str()));
    }
    return values;
}

// One line of the table: its times are the best over the rounds.
struct Contender {
    std::string name;
    std::string ordering;
    int ranks = 0;               // 0: the library in this process
    bool givenNd = false;        // MUMPS handed the library's nested dissection
    long long factorEntries = 0;
    double analysis = std::numeric_limits<double>::infinity();
    double factorization = std::numeric_limits<double>::infinity();
    double total = std::numeric_limits<double>::infinity();
    double residual = 0.0;
    bool failed = false;
};

void Keep(Contender& c, double analysis, double factorization, double total)
{
    c.analysis = std::min(c.analysis, analysis);
    c.factorization = std::min(c.factorization, factorization);
    c.total = std::min(c.total, total);
}

// The residual of the library's solution of A x = b, out of the timing.
double LibraryResidual(ZevraSparse& solver, const BenchMatrix& a, const DenseColumns& b)
{
    std::vector<double> x(b.values);
    double* rhs = x.data();
    if (solver.Solve(a.n, rhs) != 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return RelativeResidual(a, InfinityNorm(a), x.data(), b.Column(0));
}

// Factorize as a host calls it: ordering (minimum degree), analysis and
// numeric factorization in one call.
void RunFactorize(BenchMatrix& a, const DenseColumns& b, Contender& c)
{
    ZevraSparse solver;
    const double start = Now();
    const int result = solver.Factorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
    const double seconds = Now() - start;
    c.failed = c.failed || result != 0;
    c.factorEntries = static_cast<long long>(solver.FactorNonzeros()) + a.n;
    c.residual = LibraryResidual(solver, a, b);
    c.total = std::min(c.total, seconds);
    c.analysis = c.factorization = std::numeric_limits<double>::quiet_NaN();  // one call: no split
}

// The library with its nested dissection: NestedDissection and Analyze,
// then Refactorize, the numeric phase on its own.
void RunNestedDissection(BenchMatrix& a, const DenseColumns& b, std::vector<int>& nd, Contender& c)
{
    ZevraSparse solver;
    const double start = Now();
    nd.assign(static_cast<std::size_t>(a.n), 0);
    int result = ZevraSparse::NestedDissection(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), nd.data());
    if (result == 0) {
        result = solver.Analyze(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), nd.data());
    }
    const double analysed = Now();
    if (result == 0) {
        result = solver.Refactorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
    }
    const double factored = Now();
    c.failed = c.failed || result != 0;
    c.factorEntries = static_cast<long long>(solver.FactorNonzeros()) + a.n;
    c.residual = LibraryResidual(solver, a, b);
    Keep(c, analysed - start, factored - analysed, factored - start);
}

void RunMumpsOnce(const MumpsJob& base, const BenchMatrix& a, const DenseColumns& b, const std::vector<int>& nd,
                  Contender& c)
{
    MumpsJob job = base;
    job.ranks = c.ranks;
    MumpsRun run;
    std::string failure;
    if (!RunMumps(job, a, b, c.givenNd ? nd : std::vector<int>(), nullptr, run, failure) ||
        !MumpsSolved(run.outcome)) {
        std::fprintf(stderr, "%s: %s\n", c.name.c_str(), failure.empty() ? "MUMPS failed" : failure.c_str());
        c.failed = true;
        return;
    }
    const MumpsOutcome& o = run.outcome;
    c.factorEntries = o.factorEntries;
    c.ordering = c.givenNd ? "nd" : MumpsOrderingName(o.orderingUsed);
    c.residual = RelativeResidual(a, InfinityNorm(a), run.x.Column(0), b.Column(0));
    Keep(c, o.analyzeSeconds, o.factorSeconds, o.analyzeSeconds + o.factorSeconds);
}

// A cell of the table; "-" where the figure has no meaning (NaN).
std::string Cell(double value, const char* format)
{
    char text[32];
    if (std::isnan(value)) {
        return "        -";
    }
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void PrintTable(const std::string& grid, int n, const std::vector<Contender>& rows)
{
    const double factorize = rows[0].total;      // the library's Factorize
    const double refactorize = rows[1].factorization;  // the library's numeric phase, nd
    std::printf("\n%-16s %-28s %-5s %11s %9s %9s %9s %9s %9s %9s\n", "grid", "contender", "order", "nnz(L)",
                "analyse s", "factor s", "total s", "Fact/tot", "Refac/fac", "residual");
    for (const Contender& c : rows) {
        if (c.failed) {
            std::printf("%-16s %-28s failed\n", grid.c_str(), c.name.c_str());
            continue;
        }
        std::printf("%-16s %-28s %-5s %11lld %s %s %s %s %s %9.1e\n", grid.c_str(), c.name.c_str(),
                    c.ordering.c_str(), c.factorEntries, Cell(c.analysis, "%9.3f").c_str(),
                    Cell(c.factorization, "%9.3f").c_str(), Cell(c.total, "%9.3f").c_str(),
                    Cell(factorize / c.total, "%9.2f").c_str(), Cell(refactorize / c.factorization, "%9.2f").c_str(),
                    c.residual);
    }
    std::printf("%-16s n = %d\n", grid.c_str(), n);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> sides = {50, 60};
    std::vector<int> rankCounts = {1, 2, 4};
    int rounds = 2;
    MumpsJob base;
    base.mpirun = BuiltMpirun();
    base.worker = ZEVRA_MUMPS_WORKER;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--sides") {
            sides = IntList(value);
        } else if (flag == "--ranks") {
            rankCounts = IntList(value);
        } else if (flag == "--rounds") {
            rounds = std::max(1, std::atoi(value.c_str()));
        } else if (flag == "--mpirun-options") {
            std::istringstream words(value);
            for (std::string word; words >> word;) {
                base.mpirunOptions.push_back(word);
            }
        } else {
            std::fprintf(stderr, "unknown option %s\n", flag.c_str());
            return 1;
        }
    }
    std::printf("MumpsBench: the library's Factorize in this process (threads as the library has them) against\n"
                "MUMPS over MPI on this machine's ranks (one BLAS thread each), 3D 7-point grids; best of %d\n"
                "rounds, contenders in turn. Fact/tot: our Factorize's time over the row's analysis +\n"
                "factorization; Refac/fac: our Refactorize with nested dissection over the row's factorization\n"
                "(below 1: ours is faster). MUMPS nnz(L) counts the entries of its fronts.\n",
                rounds);
    for (const int side : sides) {
        BenchMatrix a = Grid3D(side, false);
        DenseColumns b;
        b.rows = a.n;
        b.columns = 1;
        b.values.resize(static_cast<std::size_t>(a.n));
        MultiplySymmetric(a, std::vector<double>(static_cast<std::size_t>(a.n), 1.0).data(), b.values.data());

        std::vector<Contender> rows(2);
        rows[0].name = "zevra Factorize";
        rows[0].ordering = "mmd";
        rows[1].name = "zevra nd, Analyze, Refactor";
        rows[1].ordering = "nd";
        for (const bool givenNd : {false, true}) {
            for (const int ranks : rankCounts) {
                Contender c;
                c.ranks = ranks;
                c.givenNd = givenNd;
                c.name = "MUMPS " + std::to_string(ranks) + (ranks == 1 ? " rank" : " ranks") +
                         (givenNd ? ", given nd" : ", own order");
                rows.push_back(c);
            }
        }
        std::vector<int> nd;
        for (int round = 0; round < rounds; ++round) {
            RunFactorize(a, b, rows[0]);
            RunNestedDissection(a, b, nd, rows[1]);
            for (std::size_t k = 2; k < rows.size(); ++k) {
                RunMumpsOnce(base, a, b, nd, rows[k]);
            }
        }
        PrintTable(a.name, a.n, rows);
        std::fflush(stdout);
    }
    return 0;
}
