// Times the numeric factorization alone, once the analysis is done, as hosts
// that refactor a matrix of one pattern meet it: our Refactorize against
// Eigen SimplicialLLT::factorize after analyzePattern and CHOLMOD
// cholmod_factorize on an existing analysis (simplicial and supernodal).
// Then the whole factorization with one METIS ordering for all: our Analyze
// with it plus Refactorize, against CHOLMOD analyzing with that ordering
// given and factorizing. Last, our nested dissection: NestedDissection,
// Analyze and Refactorize against CHOLMOD supernodal with its default
// orderings (AMD, and METIS too where AMD leaves much fill), analyze and
// factorize. Best of several rounds, contenders taking turns.
//
// Usage: RefactorBench [--repeats R] [--only NAME] [--data DIR] [--force PATH[,PATH...]]
//   --only may be given several times; --force makes ours take the named
//   kernel paths (ForcedPaths.cpp) instead of the policy's choice.

#include "BenchMatrixMarket.h"
#include "ForcedPaths.h"
#include "Matrices.h"
#include "SolverInternals.h"
#include "ZevraSparse.h"

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <cholmod.h>
#include <metis.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// The prototype is written out by hand, so it has to match the function in the linked OpenBLAS.
// main calls it once, before the first matrix is run, and the setting then holds for the whole
// process.
extern "C" void openblas_set_num_threads(int threadCount);

namespace {

double Now()
{
    // The steady clock never runs backwards, so the difference of two readings can't be negative.
    // A single reading says nothing about the time of day.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The best time of each timed step over at least `rounds` rounds and, for
// short steps, half a second, the steps taking turns in every round.
std::vector<double> BestOf(int rounds, const std::vector<std::function<void()>>& steps)
{
    // Starting from infinity lets the first round's time replace the entry whatever it is.
    std::vector<double> best(steps.size(), std::numeric_limits<double>::infinity());
    const double start = Now();
    // One start time serves all steps, so they share the half second. With rounds = 5, steps that
    // add up to 1 ms go on for about 500 rounds, while steps that add up to 1 s stop after 5. The
    // limit of 1000 holds even when more rounds are asked for.
    for (int round = 0; round < 1000 && (round < rounds || Now() - start < 0.5); ++round) {
        for (std::size_t s = 0; s < steps.size(); ++s) {
            const double stepStart = Now();
            // Steps return nothing; they report failure through variables they capture, and the
            // timing goes on regardless.
            steps[s]();
            best[s] = std::min(best[s], Now() - stepStart);
        }
    }
    return best;
}

// The benchmark matrix as ZevraSparse takes it; colptr is shifted during calls.
struct Ours {
    // The arrays are copied because the calls shift colptr, and the same BenchMatrix is also read
    // by the Eigen and CHOLMOD set-up. The matrix itself is held by reference and has to outlive
    // this object.
    explicit Ours(const BenchMatrix& a) : a(a), colptr(a.colptr), rowind(a.rowind), values(a.values) {}
    int Factorize(ZevraSparse& s) { return s.Factorize(a.n, a.Nonzeros(), colptr.data(), rowind.data(), values.data()); }
    int Analyze(ZevraSparse& s, const int* ordering)
    {
        return s.Analyze(a.n, a.Nonzeros(), colptr.data(), rowind.data(), ordering);
    }
    // Passes the pattern and values but no ordering, so s must already hold an analysis of this
    // same pattern; RunMatrix calls Analyze on it first.
    int Refactorize(ZevraSparse& s)
    {
        return s.Refactorize(a.n, a.Nonzeros(), colptr.data(), rowind.data(), values.data());
    }
    const BenchMatrix& a;
    std::vector<int> colptr, rowind;
    std::vector<double> values;
};

// CHOLMOD on the upper triangle, with AMD or a given ordering.
class Cholmod {
public:
    Cholmod(const BenchMatrix& a, bool supernodal)
    {
        // cholmod_start fills common with defaults, so the settings below have to follow it or
        // they would be overwritten.
        cholmod_start(&common);
        // Naming the form replaces CHOLMOD's automatic choice between the two, which could
        // otherwise give both objects of RunMatrix the same kind of factor.
        common.supernodal = supernodal ? CHOLMOD_SUPERNODAL : CHOLMOD_SIMPLICIAL;
        // Asks for LL' also in the simplicial case, where CHOLMOD would by default leave LDL';
        // Eigen's SimplicialLLT computes LL' as well.
        common.final_ll = 1;
        // The three ones say that the columns are sorted, that they are packed without gaps, and
        // that only the upper triangle is stored.
        matrix = cholmod_allocate_sparse(a.n, a.n, a.Nonzeros(), 1, 1, 1, CHOLMOD_REAL, &common);
        std::copy(a.colptr.begin(), a.colptr.end(), static_cast<int*>(matrix->p));
        int* rows = static_cast<int*>(matrix->i);
        // Row indices are 1-based in BenchMatrix and 0-based in CHOLMOD, while the column pointers
        // are 0-based in both and are copied unchanged.
        for (int p = 0; p < a.Nonzeros(); ++p) rows[p] = a.rowind[p] - 1;
        std::copy(a.values.begin(), a.values.end(), static_cast<double*>(matrix->x));
    }
    ~Cholmod()
    {
        // The factor and the matrix are freed through common, so cholmod_finish has to come last.
        Release();
        cholmod_free_sparse(&matrix, &common);
        cholmod_finish(&common);
    }
    void Release()
    {
        // cholmod_free_factor sets the pointer to null, so calling Release again does nothing.
        if (factor != nullptr) cholmod_free_factor(&factor, &common);
    }
    // AMD when ordering is null, else the new-to-old ordering (0-based).
    bool Analyze(std::vector<int>* ordering)
    {
        // An object holds at most one factor: the old one is freed before its pointer is
        // overwritten. When an analysis is timed, this freeing is part of the time.
        Release();
        // These settings stay in common after the call. Both analysis methods therefore set
        // nmethods and postorder every time, which lets RunMatrix switch one object from AMD to a
        // given ordering and then to the defaults.
        common.nmethods = 1;
        common.method[0].ordering = ordering != nullptr ? CHOLMOD_GIVEN : CHOLMOD_AMD;
        // With postordering off, a given ordering is used exactly as it stands instead of being
        // combined with a postorder of the elimination tree.
        common.postorder = ordering != nullptr ? 0 : 1;
        factor = ordering != nullptr ? cholmod_analyze_p(matrix, ordering->data(), nullptr, 0, &common)
                                     : cholmod_analyze(matrix, &common);
        return factor != nullptr;
    }
    // CHOLMOD's own choice of ordering: AMD, then METIS as well when AMD's
    // factor is costly, keeping the better.
    bool AnalyzeByDefault()
    {
        Release();
        common.nmethods = 0;
        common.postorder = 1;
        factor = cholmod_analyze(matrix, &common);
        return factor != nullptr;
    }
    // The return value alone isn't enough: for a matrix that isn't positive definite CHOLMOD
    // returns true and tells of it only in the status. A factor from one of the analysis methods
    // has to exist.
    bool Factorize() { return cholmod_factorize(matrix, factor, &common) != 0 && common.status == CHOLMOD_OK; }

private:
    cholmod_common common;
    cholmod_sparse* matrix = nullptr;
    cholmod_factor* factor = nullptr;
};

// Times are in seconds and are printed in milliseconds. A peer's time left at 0 makes Ratio return
// 0 instead of dividing by it.
struct Row {
    std::string name;
    long long nonzerosL = 0;
    double ourFactorize = 0, ourRefactorize = 0, eigenFactorize = 0, simplicialFactorize = 0, supernodalFactorize = 0;
    double ourMetis = 0, simplicialMetis = 0, supernodalMetis = 0;
    double ourNd = 0, supernodalDefault = 0;
};

// The METIS nested-dissection ordering of the matrix graph, new to old, 1-based.
std::vector<int> MetisOrdering(const BenchMatrix& a)
{
    // METIS wants each edge listed at both ends and no self-loops, but the matrix stores one
    // triangle. Each off-diagonal entry is therefore entered twice and the diagonal skipped. In a
    // matrix of order 3 whose only off-diagonal entry is row 1, column 3, vertex 0 gets neighbour
    // 2 and vertex 2 gets neighbour 0.
    std::vector<std::vector<idx_t>> neighbours(a.n);
    for (int j = 0; j < a.n; ++j) {
        for (int p = a.colptr[j]; p < a.colptr[j + 1]; ++p) {
            const int i = a.rowind[p] - 1;
            if (i != j) {
                neighbours[i].push_back(j);
                neighbours[j].push_back(i);
            }
        }
    }
    // Compressed form: the neighbours of vertex v are list[start[v]] up to, but not including,
    // list[start[v + 1]]. The example above gives start = 0, 1, 1, 2 and list = 2, 0; vertex 1 has
    // an empty range.
    std::vector<idx_t> start(1, 0), list;
    for (const auto& adjacent : neighbours) {
        list.insert(list.end(), adjacent.begin(), adjacent.end());
        start.push_back(static_cast<idx_t>(list.size()));
    }
    idx_t n = a.n;
    std::vector<idx_t> perm(a.n), inverse(a.n);
    // The null arguments mean unit vertex weights and default options. METIS fills both
    // permutations, though only perm is used afterwards.
    METIS_NodeND(&n, start.data(), list.data(), nullptr, nullptr, perm.data(), inverse.data());
    std::vector<int> ordering(a.n);
    // perm[k] is the old index of the vertex placed at position k, so adding 1 is all it takes to
    // get the 1-based, new-to-old form.
    for (int k = 0; k < a.n; ++k) ordering[k] = static_cast<int>(perm[k]) + 1;
    return ordering;
}

bool RunMatrix(const BenchMatrix& a, int rounds, const KernelChoice& choice, Row& row)
{
    row.name = a.name;
    Ours ours(a);
    // Two objects keep the cases apart: `analysed` keeps one analysis for the timed Refactorize
    // calls, while `scratch` takes the full Factorize and the later runs that analyze anew in
    // every round.
    ZevraSparse analysed, scratch;
    if (!ZevraSparseInternals::SetKernelChoice(analysed, choice) ||
        !ZevraSparseInternals::SetKernelChoice(scratch, choice)) {
        std::printf("%s: the kernel paths could not be set\n", a.name.c_str());
        return false;
    }
    // This first Refactorize is untimed. It shows early whether the matrix can be factorized, and
    // the timed calls then repeat work the object has already done once.
    if (ours.Analyze(analysed, nullptr) != 0 || ours.Refactorize(analysed) != 0) {
        std::printf("%s: ours failed\n", a.name.c_str());
        return false;
    }
    // The diagonal is counted separately, so n is added to get all entries of L.
    row.nonzerosL = analysed.FactorNonzeros() + static_cast<long long>(a.n);

    using Llt = Eigen::SimplicialLLT<Eigen::SparseMatrix<double>, Eigen::Lower, Eigen::AMDOrdering<int>>;
    std::vector<int> outer(a.colptr), inner(a.rowind);
    // Eigen's indices start at 0, so the copied row indices are lowered by one; the column
    // pointers already start at 0.
    for (int& r : inner) r -= 1;
    const Eigen::Map<const Eigen::SparseMatrix<double>> upper(a.n, a.n, a.Nonzeros(), outer.data(), inner.data(),
                                                              a.values.data());
    // SimplicialLLT is set to read the lower triangle, which is the transpose of the stored upper
    // one. The assignment builds a matrix of its own, while `upper` is only a view of the arrays
    // above.
    Eigen::SparseMatrix<double> lower = upper.transpose();
    Llt llt;
    // The analyses of Eigen and CHOLMOD are made here, before the clock starts, so the first group
    // of steps times numeric work alone for them and for our Refactorize.
    llt.analyzePattern(lower);
    Cholmod simplicial(a, false), supernodal(a, true);
    if (!simplicial.Analyze(nullptr) || !supernodal.Analyze(nullptr)) return false;

    // In the steps below the call stands before `&& ok`, so each one still runs and is timed after
    // a failure elsewhere, while ok can't become true again.
    bool ok = true;
    // The results come back in the order of the steps, so the indices read below have to follow
    // any change to this list.
    const std::vector<double> numeric = BestOf(rounds, {
        [&] { ok = ours.Factorize(scratch) == 0 && ok; },
        [&] { ok = ours.Refactorize(analysed) == 0 && ok; },
        [&] { llt.factorize(lower); ok = llt.info() == Eigen::Success && ok; },
        [&] { ok = simplicial.Factorize() && ok; },
        [&] { ok = supernodal.Factorize() && ok; },
    });
    row.ourFactorize = numeric[0];
    row.ourRefactorize = numeric[1];
    row.eigenFactorize = numeric[2];
    row.simplicialFactorize = numeric[3];
    row.supernodalFactorize = numeric[4];

    // One METIS ordering for everybody; its own time is left out.
    const std::vector<int> metis = MetisOrdering(a);
    std::vector<int> metisZeroBased(metis);
    for (int& v : metisZeroBased) v -= 1;
    // Every round analyzes and factorizes again, so both parts are in the time. The && between
    // them keeps a null CHOLMOD factor from reaching cholmod_factorize after a failed analysis.
    const std::vector<double> withMetis = BestOf(rounds, {
        [&] { ok = ours.Analyze(scratch, metis.data()) == 0 && ours.Refactorize(scratch) == 0 && ok; },
        [&] { ok = simplicial.Analyze(&metisZeroBased) && simplicial.Factorize() && ok; },
        [&] { ok = supernodal.Analyze(&metisZeroBased) && supernodal.Factorize() && ok; },
    });
    row.ourMetis = withMetis[0];
    row.simplicialMetis = withMetis[1];
    row.supernodalMetis = withMetis[2];

    // Whole factorizations with each side's own nested dissection, its time included.
    std::vector<int> nd(a.n);
    // Here each side finds its own ordering within the timed step. Ours rewrites nd in every round
    // before Analyze reads it, and the chain stops at the first nonzero result.
    const std::vector<double> withNd = BestOf(rounds, {
        [&] {
            ok = ZevraSparse::NestedDissection(a.n, a.Nonzeros(), ours.colptr.data(), ours.rowind.data(), nd.data()) == 0 &&
                 ours.Analyze(scratch, nd.data()) == 0 && ours.Refactorize(scratch) == 0 && ok;
        },
        [&] { ok = supernodal.AnalyzeByDefault() && supernodal.Factorize() && ok; },
    });
    row.ourNd = withNd[0];
    row.supernodalDefault = withNd[1];
    // The times in row are filled in even then, but the false result makes main leave the row out
    // of the table.
    if (!ok) std::printf("%s: a factorization failed\n", a.name.c_str());
    return ok;
}

// Below 1 means ours is faster: 2 ms against 4 ms gives 0.5. A peer value of 0 gives 0, which
// exceeds none of the bars.
double Ratio(double ours, double peer) { return peer > 0.0 ? ours / peer : 0.0; }

void PrintTable(const std::vector<Row>& rows)
{
    std::printf("\n%-20s %10s | %9s %9s | %7s %7s %7s %7s | %9s %7s %7s | %9s %7s\n", "matrix", "nnz(L)", "refac ms",
                "fact ms", "ref/fac", "ref/Eig", "ref/CHs", "ref/CHS", "metis ms", "met/CHs", "met/CHS", "nd ms",
                "nd/CHd");
    int misses = 0;
    for (const Row& r : rows) {
        const double refFac = Ratio(r.ourRefactorize, r.ourFactorize);
        const double refEigen = Ratio(r.ourRefactorize, r.eigenFactorize);
        const double refSimplicial = Ratio(r.ourRefactorize, r.simplicialFactorize);
        const double ndDefault = Ratio(r.ourNd, r.supernodalDefault);
        std::printf("%-20s %10lld | %9.3f %9.3f | %7.2f %7.2f %7.2f %7.2f | %9.3f %7.2f %7.2f | %9.3f %7.2f\n",
                    r.name.c_str(), r.nonzerosL, 1e3 * r.ourRefactorize, 1e3 * r.ourFactorize, refFac, refEigen,
                    refSimplicial, Ratio(r.ourRefactorize, r.supernodalFactorize), 1e3 * r.ourMetis,
                    Ratio(r.ourMetis, r.simplicialMetis), Ratio(r.ourMetis, r.supernodalMetis), 1e3 * r.ourNd,
                    ndDefault);
        // rfind with position 0 tests only the start of the string, so this asks whether the name
        // begins with the prefix.
        auto named = [&](const char* prefix) { return r.name.rfind(prefix, 0) == 0; };
        const bool smallMesh = named("494_bus") || named("dwt_992") || named("jagmesh7");
        // A bar is missed only when the ratio is strictly above it. With 0.8 ms for Refactorize
        // and 1.0 ms for Factorize the ratio 0.8 exceeds 0.5 and is reported; exactly 0.5 passes.
        auto check = [&](bool applies, double ratio, double bar, const char* what) {
            if (applies && ratio > bar) {
                std::printf("  MISSED  %-20s %-36s %.2f > %.2f\n", r.name.c_str(), what, ratio, bar);
                ++misses;
            }
        };
        check(smallMesh, refFac, 0.5, "Refactorize vs our Factorize");
        // From here the bars depend on the size of L, diagonal included, so a matrix with fewer
        // than 100000 entries in L isn't held to them.
        check(r.nonzerosL >= 100000, refEigen, 1.0, "Refactorize vs Eigen factorize");
        check(r.nonzerosL >= 100000, refSimplicial, 1.0, "Refactorize vs CHOLMOD simpl. factorize");
        check(named("grid3d"), ndDefault, 1.0, "nd + Analyze + Refactorize vs CHOLMOD super.");
    }
    std::printf("refac = Refactorize on an analysis, fact = our Factorize; ref/Eig, ref/CHs, ref/CHS: Refactorize\n"
                "against the peers' numeric factorization on their analysis (Eigen SimplicialLLT, CHOLMOD\n"
                "simplicial, CHOLMOD supernodal). metis = our Analyze with a METIS ordering + Refactorize;\n"
                "met/CH*: against CHOLMOD's analyze with the same ordering given + factorize. nd = our\n"
                "NestedDissection + Analyze + Refactorize; nd/CHd: against CHOLMOD supernodal with its default\n"
                "orderings (AMD, and METIS where AMD fills much), analyze + factorize.\n");
    std::printf("Bars: ref/fac <= 0.5 on 494_bus, dwt_992, jagmesh7; ref/Eig and ref/CHs <= 1 where nnz(L) >= 1e5;\n"
                "nd/CHd <= 1 on the 3D grids.\n");
    std::printf("%d bar(s) missed\n", misses);
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    std::vector<std::string> only;
    std::string dataDir = ZEVRA_BENCH_DATA;
    KernelChoice choice;
    // Every option here has a value, so the arguments are read in pairs of flag and value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        std::string unknown;
        if (flag == "--repeats") {
            // Text that atoi reads as 0, or a negative number, becomes one round.
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (flag == "--only") {
            only.push_back(argv[i + 1]);
        } else if (flag == "--data") {
            dataDir = argv[i + 1];
        } else if (flag == "--force") {
            if (!AddForcedPaths(argv[i + 1], choice, unknown)) {
                std::fprintf(stderr, "unknown path %s; --force takes:\n%s", unknown.c_str(), ForcedPathsHelp());
                return 2;
            }
        } else {
            std::fprintf(stderr, "unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    openblas_set_num_threads(1);
    std::printf("RefactorBench: numeric factorization on an existing analysis, and factorization with a METIS\n"
                "ordering; best of %d rounds, single-threaded BLAS; ours: kernel paths %s\n",
                rounds, DescribeForcedPaths(choice).c_str());

    const std::vector<BenchSource> sources =
        SolverBenchSources(dataDir, {"494_bus", "dwt_992", "jagmesh7", "bcsstk13"});

    std::vector<Row> rows;
    for (const BenchSource& source : sources) {
        // A name is wanted when it contains one of the given parts anywhere. Each --only is taken
        // whole here; commas don't split it.
        const bool wanted = only.empty() || std::any_of(only.begin(), only.end(), [&](const std::string& part) {
                                return source.name.find(part) != std::string::npos;
                            });
        if (!wanted) continue;
        const BenchMatrix a = source.make();
        Row row;
        // An order of 0 marks a matrix that wasn't obtained. Only complete rows reach PrintTable,
        // so a failed matrix can't count as a missed bar.
        if (a.n > 0 && RunMatrix(a, rounds, choice, row)) {
            rows.push_back(row);
            std::printf("  %s done\n", row.name.c_str());
            std::fflush(stdout);
        }
    }
    // Missed bars appear only in the printed text; the exit status stays 0.
    PrintTable(rows);
    return 0;
}
