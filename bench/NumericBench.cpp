// The numeric factorization alone against CHOLMOD's supernodal one on the
// same structure: our NestedDissection ordering, Analyze with it, then
// Refactorize against cholmod_factorize after cholmod_analyze_p with that
// permutation given (no postordering), single-threaded BLAS, best of
// several rounds, contenders taking turns. Both then do the same operations
// (FactorOperations() is CHOLMOD's Common->fl). Beside them the kernel the
// library used before the packed chains (NumericFactorizeBlocked without
// them) on the same loaded values, whose factor the library's must equal
// bit for bit ("equal"). Then dgemm's rate on one core, the exponents of the
// times and operations from 7-point 30^3 to 60^3, and the bars.
//
// Usage: NumericBench [--repeats R] [--only NAME[,NAME...]] [--data DIR]

#include "BenchMatrixMarket.h"
#include "CholeskyKernels.h"
#include "Matrices.h"
#include "SolverInternals.h"
#include "SolveOrdering.h"
#include "SolverState.h"
#include "SparseBlas.h"
#include "ZevraSparse.h"

#include <cblas.h>
#include <cholmod.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// Builds each wanted matrix in main, has RunMatrix time it into a Row, and hands the finished rows
// to PrintTable, which derives ratios, rates and exponents and counts missed bars. RunMatrix
// analyses one ZevraSparse first, because both rivals depend on it: Supernodal takes its
// permutation and UnpackedKernel its structure, schedule and value slots. BestOf then runs the
// contenders as closures that share one success flag. A second BestOf times whole jobs, each with
// fresh analyses. A matrix that fails is dropped from the table and does not end the run.
extern "C" void openblas_set_num_threads(int threadCount);

namespace {

double Now()
{
    // The steady clock never steps back, but its epoch is arbitrary, so just the difference of two
    // calls has a meaning.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The best time of each step over `rounds` rounds, the steps taking turns.
std::vector<double> BestOf(int rounds, const std::vector<std::function<void()>>& steps)
{
    // Infinity lets the first measured time replace it; with zero rounds it would stay, which is
    // why main clamps the rounds to at least one.
    std::vector<double> best(steps.size(), std::numeric_limits<double>::infinity());
    for (int round = 0; round < rounds; ++round) {
        // The inner loop runs over the steps, so a slow spell of the machine touches neighbouring
        // contenders and not all rounds of a single one. Result s belongs to step s, and callers
        // rely on that order.
        for (std::size_t s = 0; s < steps.size(); ++s) {
            const double start = Now();
            steps[s]();
            best[s] = std::min(best[s], Now() - start);
        }
    }
    return best;
}

// CHOLMOD supernodal L L^T on the upper triangle with a given ordering, or
// with its default choice (AMD, and METIS too where AMD fills much) when
// ordering is null; the default analysis is timed with the factorization.
class Supernodal {
public:
    Supernodal(const BenchMatrix& a, const std::vector<int>* ordering)
    {
        cholmod_start(&common);
        // Left on its automatic setting, CHOLMOD may choose the simplicial method for sparse
        // factors, which would be a different algorithm to compare with.
        common.supernodal = CHOLMOD_SUPERNODAL;
        common.final_ll = 1;
        // With one method, the given one, CHOLMOD tries no ordering of its own. Postordering would
        // permute the columns further, and the factor would no longer have the structure of ours.
        if (ordering != nullptr) {
            common.nmethods = 1;
            common.method[0].ordering = CHOLMOD_GIVEN;
            common.postorder = 0;
        }
        // The three ones mean sorted columns, packed columns and upper triangle stored.
        // BenchMatrix meets them: its rows increase within a column and end with the diagonal.
        matrix = cholmod_allocate_sparse(a.n, a.n, a.Nonzeros(), 1, 1, 1, CHOLMOD_REAL, &common);
        std::copy(a.colptr.begin(), a.colptr.end(), static_cast<int*>(matrix->p));
        int* rows = static_cast<int*>(matrix->i);
        // Only the row indices shift from 1-based to 0-based; colptr is 0-based already and is
        // copied as it stands.
        for (int p = 0; p < a.Nonzeros(); ++p) rows[p] = a.rowind[p] - 1;
        std::copy(a.values.begin(), a.values.end(), static_cast<double*>(matrix->x));
        // Without an ordering the factor stays null here, and AnalyzeAndFactorize creates it
        // inside the timed step.
        if (ordering != nullptr) {
            // Shifts a copy, since the caller goes on using its ordering 1-based.
            std::vector<int> zeroBased(*ordering);
            for (int& v : zeroBased) v -= 1;
            factor = cholmod_analyze_p(matrix, zeroBased.data(), nullptr, 0, &common);
        }
    }
    ~Supernodal()
    {
        // The factor and the matrix are released through common, so cholmod_finish has to come
        // last.
        if (factor != nullptr) cholmod_free_factor(&factor, &common);
        cholmod_free_sparse(&matrix, &common);
        cholmod_finish(&common);
    }
    // Reuses the analysis held in factor, so repeated calls time the numeric phase alone. A null
    // factor, from a failed or not yet run analysis, gives false.
    bool Factorize() { return factor != nullptr && cholmod_factorize(matrix, factor, &common) != 0; }
    // The default analysis and the factorization.
    bool AnalyzeAndFactorize()
    {
        // Drops the factor of the previous round, so that every round pays for a full analysis and
        // none of them leaks.
        if (factor != nullptr) cholmod_free_factor(&factor, &common);
        factor = cholmod_analyze(matrix, &common);
        return Factorize();
    }
    // CHOLMOD sets this count during analysis, so it is read after one has run.
    double Operations() const { return common.fl; }

private:
    cholmod_common common;
    cholmod_sparse* matrix = nullptr;
    cholmod_factor* factor = nullptr;
};

// The kernel of the library before the packed chains, on the analysed
// object's structure and schedule, from the object's own loaded values.
class UnpackedKernel {
public:
    // Takes its structure from s, so s must be analysed already and must outlive this object.
    // RunMatrix ensures the latter by declaring the solver first, as locals are destroyed in
    // reverse order.
    explicit UnpackedKernel(const ZevraSparse& s) : storage(ZevraSparseInternals::Storage(s))
    {
        record = RecordOf(ZevraSparseInternals::Manager(s));
        const int n = storage.order;
        // One value per off-diagonal entry of L; the diagonal has its own array, and the work
        // arrays hold one element per unknown.
        values.resize(storage.factorNonzeros);
        diagonal.resize(n);
        nextEntry.resize(n);
        offset.resize(n);
        cursor.resize(n);
        updateSum.resize(n);
        multiplier.resize(n);
    }
    bool Scheduled() const { return record->schedule.Recorded(); }
    // Loads the analysed pattern's values (the slots Analyze kept) and factors them.
    int Factor(const BenchMatrix& a)
    {
        // Points the two value arrays of a copied descriptor at this object's vectors, so the
        // solver's own factor stays intact for Equal to compare with.
        FactorStorage copy = storage;
        copy.factorValues = values.data();
        copy.diagonal = diagonal.data();
        // The factorization overwrites the loaded values in place, so each call must load A again
        // before it factors.
        LoadValuesBySlots(a.values.data(), record->entrySlots.entries, record->entrySlots.slots, copy.Structure(),
                          copy.Values());
        return NumericFactorizeBlocked(copy.Structure(), copy.Values(), record->schedule.View(), PanelWalkEntries,
                                       e_widevectors() == 1,
                                       {nextEntry.data(), updateSum.data(), multiplier.data(), offset.data(),
                                        cursor.data()},
                                       nullptr);
    }
    // Whether the object's factor has these bits.
    bool Equal(const ZevraSparse& s) const
    {
        const FactorStorage f = ZevraSparseInternals::Storage(s);
        // Compares bytes with no tolerance, so even 0.0 against -0.0 counts as different. It means
        // something only after both sides have factored the same values.
        return std::memcmp(f.factorValues, values.data(), sizeof(double) * values.size()) == 0 &&
               std::memcmp(f.diagonal, diagonal.data(), sizeof(double) * diagonal.size()) == 0;
    }

private:
    FactorStorage storage;
    const SolverRecord* record = nullptr;
    std::vector<double> values, diagonal, updateSum, multiplier;
    std::vector<int> nextEntry, offset, cursor;
};

// Results for one matrix, times in seconds. The fields ours, unpacked and cholmod cover the
// numeric phase alone, the two job fields ordering and analysis as well. An unpacked time of 0
// means that kernel did not run, and equal then carries no information.
struct Row {
    std::string name;
    int n = 0;
    long long nonzerosL = 0;
    double operations = 0, cholmodOperations = 0;
    double ours = 0, unpacked = 0, cholmod = 0;
    double ourJob = 0, cholmodJob = 0;
    std::string jobOrdering;
    bool scheduled = false, equal = false;
};

// Fills row and returns whether every call succeeded; on false the caller discards the row. The
// order matters: ordering, analysis, the two rivals built from them, the timings, and last the
// comparison of factors.
bool RunMatrix(const BenchMatrix& a, int rounds, Row& row)
{
    row.name = a.name;
    row.n = a.n;
    std::vector<int> colptr(a.colptr), rowind(a.rowind);
    std::vector<double> values(a.values);
    std::vector<int> ordering(a.n);
    ZevraSparse s;
    // NestedDissection writes the ordering that Analyze reads, and the short circuit skips Analyze
    // if the ordering failed.
    if (ZevraSparse::NestedDissection(a.n, a.Nonzeros(), colptr.data(), rowind.data(), ordering.data()) != 0 ||
        s.Analyze(a.n, a.Nonzeros(), colptr.data(), rowind.data(), ordering.data()) != 0) {
        std::printf("%s: analysis failed\n", a.name.c_str());
        return false;
    }
    // FactorNonzeros leaves out the diagonal: a dense 3 x 3 factor has 3 entries below it, plus n
    // = 3, which makes 6.
    row.nonzerosL = s.FactorNonzeros() + static_cast<long long>(a.n);
    row.operations = s.FactorOperations();
    Supernodal cholmod(a, &ordering);
    UnpackedKernel unpacked(s);
    row.scheduled = unpacked.Scheduled();
    bool ok = true;
    // Each step puts its call before "&& ok". The other way round, one failure would skip the work
    // in later rounds, and an empty step would win as the best time. The positions 0, 1 and 2 are
    // read back below.
    std::vector<std::function<void()>> steps = {
        [&] { ok = s.Refactorize(a.n, a.Nonzeros(), colptr.data(), rowind.data(), values.data()) == 0 && ok; },
        [&] { ok = cholmod.Factorize() && ok; },
    };
    // The older kernel needs a recorded schedule; without one there is no third step, and best[2]
    // must not be read.
    if (row.scheduled) {
        steps.push_back([&] { ok = unpacked.Factor(a) == 0 && ok; });
    }
    const std::vector<double> best = BestOf(rounds, steps);
    row.ours = best[0];
    row.cholmod = best[1];
    row.unpacked = row.scheduled ? best[2] : 0.0;
    row.cholmodOperations = cholmod.Operations();
    // Both factors come from the values of a, whichever round ran last, so comparing after the
    // timing is enough.
    row.equal = !row.scheduled || unpacked.Equal(s);

    // The whole job: auto ordering, analysis, numeric factorization.
    Supernodal byDefault(a, nullptr);
    const std::vector<double> job = BestOf(rounds, {
        [&] {
            // New solvers in every round, so no analysis carries over from the one before.
            ZevraSparse withMmd, withNd;
            ok = withMmd.Analyze(a.n, a.Nonzeros(), colptr.data(), rowind.data(), nullptr) == 0 && ok;
            ZevraSparse* chosen = &withMmd;
            // Nested dissection is tried only if the fill and operations of the first analysis
            // suggest a gain. When it is, the job time includes both analyses, even if the first
            // ordering is kept.
            if (ZevraSparse::NestedDissectionMayPay(a.Nonzeros(), withMmd.FactorNonzeros() + static_cast<long long>(a.n),
                                                     withMmd.FactorOperations())) {
                ok = ZevraSparse::NestedDissection(a.n, a.Nonzeros(), colptr.data(), rowind.data(),
                                                   ordering.data()) == 0 &&
                     withNd.Analyze(a.n, a.Nonzeros(), colptr.data(), rowind.data(), ordering.data()) == 0 && ok;
                // Strictly fewer operations are needed to switch, so a tie keeps the minimum
                // degree analysis.
                if (withNd.FactorOperations() < withMmd.FactorOperations()) chosen = &withNd;
            }
            row.jobOrdering = chosen == &withNd ? "nd" : "mmd";
            ok = chosen->Refactorize(a.n, a.Nonzeros(), colptr.data(), rowind.data(), values.data()) == 0 && ok;
        },
        [&] { ok = byDefault.AnalyzeAndFactorize() && ok; },
    });
    row.ourJob = job[0];
    row.cholmodJob = job[1];
    if (!ok) std::printf("%s: a factorization failed\n", a.name.c_str());
    return ok;
}

// dgemm's rate on one core, GF/s, for n x n matrices.
double DgemmRate(int n)
{
    // The cast comes before the multiplication, so the element count is formed in size_t and not
    // in int.
    std::vector<double> x(static_cast<std::size_t>(n) * n, 1.0), y(x), z(x.size(), 0.0);
    const std::vector<double> best = BestOf(3, {[&] {
        cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0, x.data(), n, y.data(), n, 0.0, z.data(),
                    n);
    }});
    // A product takes 2 n^3 operations: for n = 2000 that is 1.6e10, so a best time of 0.4 s gives
    // 40 GF/s. Starting from 2.0 keeps the product in double, as 2000^3 does not fit an int.
    return 2.0 * n * n * static_cast<double>(n) / best[0] * 1e-9;
}

// Gives 0 where the peer has no time, which avoids a division by zero and lies below every bar.
double Ratio(double ours, double peer) { return peer > 0.0 ? ours / peer : 0.0; }

// The pointer leads into rows and holds only while the vector is unchanged. It is null when the
// matrix was not run, for instance because --only left it out.
const Row* Find(const std::vector<Row>& rows, const std::string& name)
{
    for (const Row& r : rows) {
        if (r.name == name) return &r;
    }
    return nullptr;
}

void PrintTable(const std::vector<Row>& rows, double dgemm)
{
    std::printf("\n%-20s %8s %10s %9s | %9s %9s %9s | %7s %7s | %6s %6s %6s | %-5s | %4s %8s %8s %7s\n", "matrix",
                "n", "nnz(L)", "GFlop", "ours s", "before s", "CHOLMOD s", "ours/CH", "bef/CH", "ours", "before",
                "CHOLMOD", "equal", "auto", "job s", "CH job s", "job/CH");
    int misses = 0;
    for (const Row& r : rows) {
        const double ratio = Ratio(r.ours, r.cholmod);
        const double jobRatio = Ratio(r.ourJob, r.cholmodJob);
        std::printf("%-20s %8d %10lld %9.2f | %9.4f %9.4f %9.4f | %7.2f %7.2f | %6.1f %6.1f %6.1f | %-5s | %4s %8.4f "
                    "%8.4f %7.2f\n",
                    r.name.c_str(), r.n, r.nonzerosL, r.operations * 1e-9, r.ours, r.unpacked, r.cholmod, ratio,
                    Ratio(r.unpacked, r.cholmod), r.operations / r.ours * 1e-9,
                    r.unpacked > 0 ? r.operations / r.unpacked * 1e-9 : 0.0, r.cholmodOperations / r.cholmod * 1e-9,
                    r.scheduled ? (r.equal ? "yes" : "NO") : "-", r.jobOrdering.c_str(), r.ourJob, r.cholmodJob,
                    jobRatio);
        // True for names that start with the prefix, since rfind from position 0 can match only
        // there; "grid2d" thus covers the 5-point and 9-point grids of every size.
        auto named = [&](const char* prefix) { return r.name.rfind(prefix, 0) == 0; };
        // Prints and counts a miss only where the bar applies to this matrix. The bars compare
        // strictly, so a ratio of exactly the limit passes.
        auto check = [&](bool applies, bool missed, const char* what) {
            if (applies && missed) {
                std::printf("  MISSED  %-20s %s\n", r.name.c_str(), what);
                ++misses;
            }
        };
        const bool bar13 = named("grid3d-7pt-40^3") || named("grid3d-27pt-30^3");
        const bool bar15 = named("grid3d-7pt-50^3") || named("grid3d-7pt-60^3") || named("grid3d-27pt-40^3");
        const bool bar10 = named("grid3d-7pt-30^3") || named("bcsstk13") || named("grid2d");
        check(bar13, ratio > 1.3, "numeric <= 1.3x CHOLMOD supernodal");
        check(bar15, ratio > 1.5, "numeric <= 1.5x CHOLMOD supernodal");
        check(bar10, ratio > 1.0, "numeric <= 1.0x CHOLMOD supernodal");
        check(named("grid3d-7pt-50^3") || named("grid3d-7pt-60^3"), r.operations / r.ours * 1e-9 < 17.0,
              ">= 17 GF/s");
        // The whole condition sits in the first argument, so rows without a schedule are not
        // judged.
        check(r.scheduled && !r.equal, true, "factor equal to the kernel before, bit for bit");
        check(named("grid3d"), jobRatio > 1.3, "whole job <= 1.3x CHOLMOD supernodal by default");
        check(!named("grid3d") && r.nonzerosL >= 100000, jobRatio > 1.0, "whole job <= 1.0x CHOLMOD by default");
    }
    std::printf("ours = Refactorize; before = the library's kernel before the packed chains on the same values;\n"
                "CHOLMOD = cholmod_factorize, supernodal, given our nested dissection permutation (no postorder).\n"
                "Rates in GF/s (operations = FactorOperations(), CHOLMOD's own count for CHOLMOD). equal: ours\n"
                "bit for bit the factor of the kernel before (which its tests hold equal to the reference;\n"
                "- where no schedule is kept and that kernel is not used). job: auto ordering (the ordering it\n"
                "took), Analyze, Refactorize; CH job: CHOLMOD supernodal's default analysis and factorize.\n");
    std::printf("dgemm, one core (OpenBLAS, 2000 x 2000): %.1f GF/s\n", dgemm);
    const Row* small = Find(rows, GridName3D(30, false));
    const Row* large = Find(rows, GridName3D(60, false));
    if (small != nullptr && large != nullptr) {
        // The exponent is log(time ratio) / log(size ratio). From 27000 to 216000 unknowns the
        // size grows 8 times, so 64 times the operations gives e = 2.
        const double size = std::log(static_cast<double>(large->n) / small->n);
        std::printf("growth from 7-point 30^3 to 60^3 as n^e: operations e = %.2f, ours %.2f, before %.2f, "
                    "CHOLMOD %.2f\n",
                    std::log(large->operations / small->operations) / size, std::log(large->ours / small->ours) / size,
                    small->unpacked > 0 && large->unpacked > 0 ? std::log(large->unpacked / small->unpacked) / size
                                                               : 0.0,
                    std::log(large->cholmod / small->cholmod) / size);
        // How much faster our time grows than the work. If operations grow 64 times and time 80
        // times, the exponents are 2.00 and 2.11 and the gap of 0.11 passes; at 100 times it is
        // 0.21, a miss. Slower growth gives a negative gap and passes.
        const double gap = std::log(large->ours / small->ours) / size -
                           std::log(large->operations / small->operations) / size;
        if (gap > 0.15) {
            std::printf("  MISSED  exponent of ours within 0.15 of the operations' (%.2f over)\n", gap);
            ++misses;
        }
    }
    std::printf("Bars: ours/CH <= 1.3 on 7-point 40^3 and 27-point 30^3, <= 1.5 on 50^3, 60^3 and 27-point 40^3,\n"
                "<= 1.0 on 30^3, bcsstk13 and the 2D grids; >= 17 GF/s at 50^3 and 60^3; exponent within 0.15;\n"
                "job/CH <= 1.0 where nnz(L) >= 1e5, <= 1.3 on the 3D grids.\n");
    std::printf("%d bar(s) missed\n", misses);
}

std::vector<std::string> SplitCommas(const std::string& list)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= list.size()) {
        // With no comma left, find returns npos and min turns it into the end of the list. For
        // "ab,c" the pieces are [0, 2) and [3, 4), then start = 5 ends the loop. Empty pieces, as
        // in "a,,b", are dropped.
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) parts.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return parts;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 3;
    std::vector<std::string> only;
    std::string dataDir = ZEVRA_BENCH_DATA;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--repeats") {
            // Text that is not a number reads as 0 and becomes one round.
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (flag == "--only") {
            const std::vector<std::string> parts = SplitCommas(argv[i + 1]);
            // Appends, so several --only options add up.
            only.insert(only.end(), parts.begin(), parts.end());
        } else if (flag == "--data") {
            dataDir = argv[i + 1];
        } else {
            std::fprintf(stderr, "unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    // Has to precede all timing, since the GF/s figures and the dgemm rate are stated for one
    // core.
    openblas_set_num_threads(1);
    std::printf("NumericBench: Refactorize against CHOLMOD supernodal on our nested dissection; best of %d rounds\n",
                rounds);
    std::vector<BenchSource> sources = SolverBenchSources(dataDir, {"bcsstk13"});
    for (int side : {40, 50, 60}) {
        // The name stands beside a closure that builds the matrix later, so the filter below can
        // reject a large grid without building it. The closure captures side by value because it
        // runs after this loop has ended.
        sources.push_back({GridName3D(side, false), [side] { return Grid3D(side, false); }});
    }
    sources.push_back({GridName3D(40, true), [] { return Grid3D(40, true); }});
    std::vector<Row> rows;
    for (const BenchSource& source : sources) {
        // A source is wanted if its name contains any of the parts, so "27pt" picks all the
        // 27-point grids; an empty list wants everything.
        const bool wanted = only.empty() || std::any_of(only.begin(), only.end(), [&](const std::string& part) {
                                return source.name.find(part) != std::string::npos;
                            });
        if (!wanted) continue;
        // Lives for one iteration, so the memory of a large grid is released before the next is
        // built.
        const BenchMatrix a = source.make();
        Row row;
        if (a.n > 0 && RunMatrix(a, rounds, row)) {
            rows.push_back(row);
            std::printf("  %s done\n", row.name.c_str());
            std::fflush(stdout);
        }
    }
    // DgemmRate runs while the arguments are evaluated, after all matrices are done. Missed bars
    // show only in the printed output, not in the exit status.
    PrintTable(rows, DgemmRate(2000));
    return 0;
}
