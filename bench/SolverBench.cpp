// Times ZevraSparse against the sparse Cholesky solvers a host would pick
// instead: Eigen SimplicialLLT (AMD ordering) and CHOLMOD (AMD ordering,
// simplicial LL' and supernodal, single-threaded BLAS). One process, best of
// several repeats, the contenders taking turns in every round. Prints per
// matrix the times, nnz(L), the bytes each factor holds and the residuals,
// then a summary of the ratios ours/peer.
//
// Usage: SolverBench [--repeats R] [--solve-repeats S] [--minimum-seconds T]
//                    [--budget SECONDS] [--only NAME[,NAME...]] [--data DIR]
//                    [--ours-only] [--force PATH[,PATH...]] [--grid SPEC]
//
// --grid adds a grid to the matrices ("3d-7pt-24": GridSource in
// BenchMatrixMarket.h), once per option; --only still chooses among all.
// --force makes ours take the named kernel paths (ForcedPaths.cpp lists
// them; unknown names print the list) instead of the policy's choice, for
// the figures about one path against another. A forced run's Factorize also
// lets go of the one group that holds the choice before the object's first
// analysis, some microseconds more.

#include "BenchMatrixMarket.h"
#include "ForcedPaths.h"
#include "Matrices.h"
#include "PhaseProfile.h"
#include "Residual.h"
#include "SolverInternals.h"
#include "ZevraSparse.h"

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <cholmod.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// The prototype is written out by hand and has to match the linked OpenBLAS. main sets one thread
// before any contender runs.
extern "C" void openblas_set_num_threads(int threadCount);

namespace {

// The number of right-hand sides in a block solve. The printed labels (solve8, MS8, 8 x Solve)
// have the 8 written into their text and must be changed along with it.
constexpr int BlockWidth = 8;
// Caps both timing loops, so a tiny matrix can stop here before the minimum time has passed.
constexpr int MaximumRounds = 1000;

double Now()
{
    // A monotonic clock: only differences between two readings have a meaning, and they can't be
    // negative.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What one contender reports about its last factorization.
struct FactorFacts {
    // The negative mark must not enter a sum, so RunMatrix raises it to 0 before adding the two
    // times, and the table prints a dash for both phases.
    double analyzeSeconds = 0.0; // negative when the phases are not timed apart
    double factorSeconds = 0.0;
    long long nonzerosL = 0;     // entries of L, diagonal included
    long long bytes = 0;         // bytes the factor object holds
    double operations = 0.0;     // floating-point operations of the numeric factorization, as the solver counts them
};

// One solver under test. Factor() builds a fresh factorization (the previous
// one is released before, outside the timing); the solve calls work on
// buffers loaded beforehand by Load*, so only the solve itself is timed.
class Contender {
public:
    virtual ~Contender() = default;
    virtual const char* Name() const = 0;
    // Has to come before every Factor call. For ZevraSparse and Eigen it creates the solver object
    // that Factor uses, and for CHOLMOD it frees the old factor, whose pointer Factor overwrites.
    virtual void Release() = 0;
    // Returns false on failure, after which RunMatrix leaves this contender out of all later
    // rounds, solves and residuals. The facts may then be only partly filled.
    virtual bool Factor(FactorFacts& facts) = 0;
    // Call it before every SolveSingle: a contender may solve in place, as Zevra does, and a
    // second solve without reloading would take the previous solution as its right-hand side.
    virtual void LoadSingle(const std::vector<double>& b) = 0;
    virtual void SolveSingle() = 0;
    virtual std::vector<double> SingleResult() const = 0;
    // Takes BlockWidth columns of full length. Like LoadSingle it has to be repeated before every
    // block solve.
    virtual void LoadBlock(const std::vector<std::vector<double>>& bs) = 0;
    virtual void SolveBlock() = 0;
    virtual std::vector<double> BlockResult(int column) const = 0;
};

// ---------------------------------------------------------------- ours

class Zevra : public Contender {
public:
    // The matrix is kept by reference and has to outlive the contender. `forced` depends on
    // DescribeForcedPaths giving exactly the text "policy" when no path is forced, so that text
    // and this comparison belong together.
    Zevra(const BenchMatrix& a, const KernelChoice& choice)
        : matrix(a), colptr(a.colptr), single(a.n), block(BlockWidth), choice(choice),
          forced(DescribeForcedPaths(choice) != "policy")
    {
    }
    const char* Name() const override { return "ZevraSparse"; }
    void Release() override
    {
        // A new object for each round makes Factorize start without an earlier analysis, so its
        // time always covers the ordering and symbolic work too.
        solver = std::make_unique<ZevraSparse>();
        // The choice belongs to the object and is lost with it, so it has to be set again on each
        // new one. Without forced paths the object isn't touched.
        if (forced && !ZevraSparseInternals::SetKernelChoice(*solver, choice)) {
            std::printf("  the forced paths could not be set\n");
        }
    }
    bool Factor(FactorFacts& facts) override
    {
        const double start = Now();
        // Only colptr is a private copy. The casts pass the shared row indices and values
        // directly, which rests on Factorize not writing to them: the residuals are later computed
        // from the same matrix.
        const int result = solver->Factorize(matrix.n, matrix.Nonzeros(), colptr.data(),
                                             const_cast<int*>(matrix.rowind.data()),
                                             const_cast<double*>(matrix.values.data()));
        // Analysis and factorization happen in one call, so the whole time goes into
        // factorSeconds. The split shown for ours comes from ProfilePhases instead.
        facts.analyzeSeconds = -1.0;
        facts.factorSeconds = Now() - start;
        if (result != 0) {
            std::printf("  ZevraSparse::Factorize returned %d\n", result);
            return false;
        }
        // Held as 64-bit, so the byte count below is computed in 64 bits as well.
        const long long n = solver->Order();
        const long long offDiagonal = solver->FactorNonzeros();
        facts.nonzerosL = offDiagonal + n;
        // perm + invPerm, columnStart + subscriptStart, subscripts, diagonal, factorValues.
        // The schedule's bytes are added from the phase profile.
        facts.bytes = 8 * n + 8 * (n + 1) + 4 * (solver->SubscriptCount() + 1LL) + 8 * n + 8 * (offDiagonal + 1);
        facts.operations = solver->FactorOperations();
        return true;
    }
    // Copies b into the buffer that Solve overwrites with the solution, so SingleResult returns
    // the right-hand side until a solve has run.
    void LoadSingle(const std::vector<double>& b) override { single = b; }
    void SolveSingle() override
    {
        double* rhs = single.data();
        solver->Solve(matrix.n, rhs);
    }
    std::vector<double> SingleResult() const override { return single; }
    void LoadBlock(const std::vector<std::vector<double>>& bs) override { block = bs; }
    void SolveBlock() override
    {
        // MultiSolve takes an array of char pointers, one per column. They point into `block`
        // itself, so the solutions replace the right-hand sides there. Building this short list is
        // part of the timed solve.
        std::vector<char*> list;
        for (std::vector<double>& column : block) {
            list.push_back(reinterpret_cast<char*>(column.data()));
        }
        char** rhsList = list.data();
        solver->MultiSolve(matrix.n, BlockWidth, rhsList);
    }
    std::vector<double> BlockResult(int column) const override { return block[column]; }
    // The k right-hand sides of the block solved by k calls of Solve.
    void SolveBlockOneByOne()
    {
        for (std::vector<double>& column : block) {
            double* rhs = column.data();
            solver->Solve(matrix.n, rhs);
        }
    }

private:
    const BenchMatrix& matrix;
    std::vector<int> colptr; // Factorize shifts it in place during the call
    std::unique_ptr<ZevraSparse> solver;
    std::vector<double> single;
    std::vector<std::vector<double>> block;
    KernelChoice choice;
    bool forced;
};

// ---------------------------------------------------------------- Eigen

class EigenLlt : public Contender {
public:
    using Llt = Eigen::SimplicialLLT<Eigen::SparseMatrix<double>, Eigen::Lower, Eigen::AMDOrdering<int>>;

    explicit EigenLlt(const BenchMatrix& a) : n(a.n)
    {
        // The transpose of the upper triangle by columns is the lower one.
        std::vector<int> outer(a.colptr), inner(a.rowind);
        // Row indices go from 1-based to 0-based. The map below only views these local arrays, and
        // `lower` takes its own copy, so they may end with the constructor.
        for (int& row : inner) {
            row -= 1;
        }
        const Eigen::Map<const Eigen::SparseMatrix<double>> upper(a.n, a.n, a.Nonzeros(), outer.data(),
                                                                  inner.data(), a.values.data());
        lower = upper.transpose();
        lower.makeCompressed();
    }
    const char* Name() const override { return "Eigen SimplicialLLT"; }
    // Each round gets a new solver, so neither an earlier pattern analysis nor its memory is
    // reused.
    void Release() override { llt = std::make_unique<Llt>(); }
    bool Factor(FactorFacts& facts) override
    {
        const double start = Now();
        // The two halves of compute() are called separately so that analysis and numeric work can
        // be timed apart.
        llt->analyzePattern(lower);
        const double analyzed = Now();
        llt->factorize(lower);
        const double done = Now();
        facts.analyzeSeconds = analyzed - start;
        facts.factorSeconds = done - analyzed;
        // Eigen reports a failed factorization only through info(), not through a return value or
        // an exception.
        if (llt->info() != Eigen::Success) {
            std::printf("  Eigen SimplicialLLT failed\n");
            return false;
        }
        // Goes past the triangular view to the sparse matrix that stores L, whose entry count
        // includes the diagonal. The operation count stays 0 here, and the GFLOP/s line leaves
        // Eigen out.
        const auto& factor = llt->matrixL().nestedExpression();
        facts.nonzerosL = factor.nonZeros();
        // L (outer index, inner index, values), P and P^-1, and the
        // elimination tree and column counts kept for refactoring.
        const long long allocated = factor.data().allocatedSize();
        // Each allocated entry costs 12 bytes, 8 for the value and 4 for its row index, and
        // capacity counts even where it is unused. With n = 100 and 1000 allocated entries this
        // gives 404 + 12000 + 1600 = 14004 bytes.
        facts.bytes = 4LL * (n + 1) + 12 * allocated + 4LL * n * 4;
        return true;
    }
    void LoadSingle(const std::vector<double>& b) override { rhs = Eigen::Map<const Eigen::VectorXd>(b.data(), n); }
    // The solution goes to x and rhs stays intact, unlike in Zevra. Assigning to x evaluates the
    // expression here, so the work falls inside the timed call.
    void SolveSingle() override { x = llt->solve(rhs); }
    std::vector<double> SingleResult() const override { return std::vector<double>(x.data(), x.data() + n); }
    void LoadBlock(const std::vector<std::vector<double>>& bs) override
    {
        rhsBlock.resize(n, BlockWidth);
        for (int j = 0; j < BlockWidth; ++j) {
            rhsBlock.col(j) = Eigen::Map<const Eigen::VectorXd>(bs[j].data(), n);
        }
    }
    void SolveBlock() override { xBlock = llt->solve(rhsBlock); }
    std::vector<double> BlockResult(int column) const override
    {
        // MatrixXd stores its columns one after the other, so n values from the start of a column
        // are exactly that column.
        return std::vector<double>(xBlock.col(column).data(), xBlock.col(column).data() + n);
    }

private:
    int n;
    Eigen::SparseMatrix<double> lower;
    std::unique_ptr<Llt> llt;
    Eigen::VectorXd rhs, x;
    Eigen::MatrixXd rhsBlock, xBlock;
};

// ---------------------------------------------------------------- CHOLMOD

class Cholmod : public Contender {
public:
    // Two objects of this class compete, one for each form of the factor. Each has its own common,
    // so their settings and statistics don't mix.
    Cholmod(const BenchMatrix& a, bool supernodal) : n(a.n), supernodal(supernodal)
    {
        // Sets all defaults, so the settings that follow have to come after it.
        cholmod_start(&common);
        // One method with AMD keeps CHOLMOD from trying METIS as well, so it is compared with
        // Eigen on the same kind of ordering.
        common.nmethods = 1;
        common.method[0].ordering = CHOLMOD_AMD;
        common.postorder = 1;
        // Fixes the form instead of letting CHOLMOD choose by the matrix; otherwise both
        // contenders could end up with the same one.
        common.supernodal = supernodal ? CHOLMOD_SUPERNODAL : CHOLMOD_SIMPLICIAL;
        // Asks for LL' where the simplicial code would by default leave LDL'. Factor checks is_ll
        // to confirm it.
        common.final_ll = 1;

        // The upper triangle by columns, as given (stype 1: upper stored).
        matrix = cholmod_allocate_sparse(a.n, a.n, a.Nonzeros(), 1, 1, 1, CHOLMOD_REAL, &common);
        std::copy(a.colptr.begin(), a.colptr.end(), static_cast<int*>(matrix->p));
        int* rows = static_cast<int*>(matrix->i);
        for (int p = 0; p < a.Nonzeros(); ++p) {
            // Only the row indices need shifting to 0-based; the column pointers already start at
            // 0.
            rows[p] = a.rowind[p] - 1;
        }
        std::copy(a.values.begin(), a.values.end(), static_cast<double*>(matrix->x));
        // The right-hand sides are allocated once with leading dimension n, so their columns lie
        // without gaps and the Load methods can copy straight into them.
        rhs = cholmod_allocate_dense(n, 1, n, CHOLMOD_REAL, &common);
        rhsBlock = cholmod_allocate_dense(n, BlockWidth, n, CHOLMOD_REAL, &common);
    }
    ~Cholmod() override
    {
        Release();
        // The solutions and workspaces stay null until the first solve allocates them, so a
        // contender that never solved has nothing to free there.
        for (cholmod_dense** dense : {&rhs, &x, &y, &e, &rhsBlock, &xBlock, &yBlock, &eBlock}) {
            if (*dense != nullptr) {
                cholmod_free_dense(dense, &common);
            }
        }
        // cholmod_finish has to be last because every free call before it uses common.
        cholmod_free_sparse(&matrix, &common);
        cholmod_finish(&common);
    }
    const char* Name() const override { return supernodal ? "CHOLMOD supernodal" : "CHOLMOD simplicial"; }
    void Release() override
    {
        if (factor != nullptr) {
            // Also sets the pointer to null, which the test above relies on when Release is called
            // twice.
            cholmod_free_factor(&factor, &common);
        }
    }
    bool Factor(FactorFacts& facts) override
    {
        const double start = Now();
        factor = cholmod_analyze(matrix, &common);
        const double analyzed = Now();
        // A failed analysis leaves factor null; ok is then 0, and the condition below stops before
        // it looks into the factor.
        const int ok = factor != nullptr ? cholmod_factorize(matrix, factor, &common) : 0;
        const double done = Now();
        facts.analyzeSeconds = analyzed - start;
        facts.factorSeconds = done - analyzed;
        // A matrix that isn't positive definite shows only in the status, not in the return value.
        // The is_ll and is_super tests make sure that the times printed under a name belong to
        // that form of factor.
        if (!ok || common.status != CHOLMOD_OK || !factor->is_ll || factor->is_super != (supernodal ? 1 : 0)) {
            std::printf("  %s failed (status %d)\n", Name(), common.status);
            return false;
        }
        // The analysis puts its operation count for LL' in common.fl, so it has to be read before
        // another analysis replaces it.
        facts.operations = common.fl;
        const long long ints = FactorInts();
        if (supernodal) {
            // Supernodes are stored as dense blocks, so xsize also counts explicit zeros and the
            // unused upper part of the diagonal blocks. The nnz(L) shown for this form can
            // therefore exceed that of the simplicial one.
            facts.nonzerosL = static_cast<long long>(factor->xsize);
            facts.bytes = 4 * ints + 8LL * static_cast<long long>(factor->xsize);
        } else {
            const int* columnCounts = static_cast<const int*>(factor->nz);
            facts.nonzerosL = 0;
            // The entries are summed over the columns because nzmax is the allocated space and may
            // be larger. The bytes below do use nzmax, since that is what the factor holds.
            for (int j = 0; j < n; ++j) {
                facts.nonzerosL += columnCounts[j];
            }
            facts.bytes = 4 * ints + 8LL * static_cast<long long>(factor->nzmax);
        }
        return true;
    }
    void LoadSingle(const std::vector<double>& b) override
    {
        std::copy(b.begin(), b.end(), static_cast<double*>(rhs->x));
    }
    // The two null arguments ask for an ordinary solve without a sparse right-hand side. CHOLMOD
    // allocates x, y and e in the first call and reuses them when they fit, so later rounds are
    // free of that cost.
    void SolveSingle() override { cholmod_solve2(CHOLMOD_A, factor, rhs, nullptr, &x, nullptr, &y, &e, &common); }
    std::vector<double> SingleResult() const override
    {
        const double* values = static_cast<const double*>(x->x);
        return std::vector<double>(values, values + n);
    }
    void LoadBlock(const std::vector<std::vector<double>>& bs) override
    {
        double* values = static_cast<double*>(rhsBlock->x);
        for (int j = 0; j < BlockWidth; ++j) {
            // The cast makes the offset a 64-bit product on 64-bit hosts; j * n in int could
            // overflow for a large order.
            std::copy(bs[j].begin(), bs[j].end(), values + static_cast<std::size_t>(j) * n);
        }
    }
    void SolveBlock() override
    {
        // The block solve has a solution and workspaces of its own, so alternating with
        // SolveSingle doesn't force them to be resized each time.
        cholmod_solve2(CHOLMOD_A, factor, rhsBlock, nullptr, &xBlock, nullptr, &yBlock, &eBlock, &common);
    }
    std::vector<double> BlockResult(int column) const override
    {
        const double* values = static_cast<const double*>(xBlock->x) + static_cast<std::size_t>(column) * n;
        return std::vector<double>(values, values + n);
    }

private:
    // Integers held by the factor object: its permutation and column
    // counts, and the structure of the simplicial or supernodal form.
    long long FactorInts() const
    {
        // Counts the permutation and the column counts, n integers each, and the inverse
        // permutation only if the factor has one.
        long long ints = 2LL * n + (factor->IPerm != nullptr ? n : 0);
        if (supernodal) {
            // Three arrays have one entry per supernode and one more, and ssize counts the row
            // indices. With n = 100, 10 supernodes, ssize = 300 and no inverse permutation the
            // total is 200 + 33 + 300 = 533 integers.
            ints += 3LL * (static_cast<long long>(factor->nsuper) + 1) + static_cast<long long>(factor->ssize);
        } else {
            // Column pointers, row indices, column counts, and the two linked lists of n + 2
            // entries that keep the column order. With n = 100, nzmax = 1000 and no inverse
            // permutation the total is 200 + 101 + 1000 + 100 + 204 = 1605 integers.
            ints += (n + 1LL) + static_cast<long long>(factor->nzmax) + n + 2LL * (n + 2);
        }
        return ints;
    }

    int n;
    bool supernodal;
    cholmod_common common;
    cholmod_sparse* matrix = nullptr;
    cholmod_factor* factor = nullptr;
    cholmod_dense* rhs = nullptr;
    cholmod_dense* x = nullptr;
    cholmod_dense* y = nullptr;
    cholmod_dense* e = nullptr;
    cholmod_dense* rhsBlock = nullptr;
    cholmod_dense* xBlock = nullptr;
    cholmod_dense* yBlock = nullptr;
    cholmod_dense* eBlock = nullptr;
};

// ---------------------------------------------------------------- harness

// Every measurement is repeated at least `repeats` (`solveRepeats`) times and
// on small matrices further until `minimumSeconds` have passed; on large ones
// the repeats stop after two rounds once a round has taken `budget` seconds.
struct Options {
    int repeats = 3;
    int solveRepeats = 10;
    double minimumSeconds = 1.0;
    double budget = 60.0;
    bool oursOnly = false; // for profiling: run ZevraSparse alone
    std::vector<std::string> only;
    std::string dataDir = ZEVRA_BENCH_DATA;
    KernelChoice choice;  // the policy's unless --force names paths
    std::vector<BenchSource> grids;  // --grid
};

// What one contender achieved on one matrix.
struct Outcome {
    // Starts false; RunMatrix sets it for the contenders that take part and clears it at the first
    // failure. It is never set again for that matrix.
    bool ok = false;
    FactorFacts best;            // the fastest factorization, with its split
    // The best total of analysis and factorization. It is not best.factorSeconds, which is the
    // numeric part alone for Eigen and CHOLMOD. Infinity lets the first successful round win.
    double factorSeconds = std::numeric_limits<double>::infinity();
    double solveSeconds = std::numeric_limits<double>::infinity();
    double blockSeconds = std::numeric_limits<double>::infinity();
    double residual = 0.0;
    // The largest relative residual over the columns of the block.
    double blockResidual = 0.0;
};

struct MatrixReport {
    std::string name;
    int n = 0;
    long long entries = 0;
    // Index 0 is ours, 1 Eigen, 2 CHOLMOD simplicial and 3 CHOLMOD supernodal. PrintSummary and
    // the GFLOP/s line use these numbers directly.
    std::vector<Outcome> outcomes; // in the order of the contenders
    double oneByOneSeconds = std::numeric_limits<double>::infinity();
    bool blockMatchesSingle = false;
    PhaseProfile phases;
    int factorRounds = 0;
    int solveRounds = 0;
};

// A x, for a right-hand side with a known solution.
std::vector<double> Product(const BenchMatrix& a, const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    MultiplySymmetric(a, x.data(), y.data());
    return y;
}

// Known, varied solutions x, from which the right-hand sides b = A x are made.
std::vector<double> KnownSolution(int n, int variant)
{
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
        // The fraction runs through 0 to 16 sixteenths and the shift is at most 0.5 for variants 0
        // to 8, so entries lie between 0.5 and 2 and are never zero. For i = 5 and variant 1, 20 %
        // 17 = 3 gives 1 + 3/16 - 0.0625 = 1.125. The 0.5 stands first so that the division isn't
        // done in integers.
        x[i] = 1.0 + static_cast<double>((i * (variant + 3)) % 17) / 16.0 - 0.5 * variant / BlockWidth;
    }
    return x;
}

// A peer with nothing recorded gives 0: either its value is 0, caught here, or its time is still
// infinity and the division yields 0.
double Ratio(double ours, double peer) { return peer > 0.0 ? ours / peer : 0.0; }

// Runs in fixed order: factorization rounds, the phase profile, solve rounds, residuals, then the
// printout. The solves use whatever factor the last factorization round left in each contender.
MatrixReport RunMatrix(const BenchMatrix& a, const Options& options)
{
    MatrixReport report;
    report.name = a.name;
    report.n = a.n;
    report.entries = a.FullEntries();

    // All contenders are built before the clock starts, so their copies and index conversions cost
    // no measured time.
    Zevra ours(a, options.choice);
    EigenLlt eigen(a);
    Cholmod simplicial(a, false), supernodal(a, true);
    std::vector<Contender*> contenders = {&ours, &eigen, &simplicial, &supernodal};
    report.outcomes.resize(contenders.size());
    for (std::size_t c = 0; c < contenders.size(); ++c) {
        // With --ours-only the peers start as not ok, so every later loop passes over them without
        // a test of its own.
        report.outcomes[c].ok = c == 0 || !options.oursOnly;
    }

    // Factorizations: every contender once per round.
    const double factorStart = Now();
    for (int round = 0; round < MaximumRounds; ++round) {
        // Both conditions have to hold before the loop ends. With the defaults, rounds of 0.1 s go
        // on for about 10 rounds, and rounds of 0.5 s stop after the required 3.
        if (round >= options.repeats && Now() - factorStart >= options.minimumSeconds) {
            break;
        }
        report.factorRounds = round + 1;
        const double roundStart = Now();
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            Outcome& outcome = report.outcomes[c];
            if (!outcome.ok) {
                continue;
            }
            // Done outside Factor, so freeing the previous factor isn't timed, and the contender
            // never holds two factors at once.
            contenders[c]->Release();
            FactorFacts facts;
            outcome.ok = contenders[c]->Factor(facts);
            // Raises the -1 that Zevra uses for "not timed apart" to 0: -1 and 0.25 s give 0.25 s,
            // not -0.75 s.
            const double total = std::max(facts.analyzeSeconds, 0.0) + facts.factorSeconds;
            if (outcome.ok && total < outcome.factorSeconds) {
                outcome.factorSeconds = total;
                // The facts are kept as a set, so the split into phases belongs to the same round
                // as the best total.
                outcome.best = facts;
            }
        }
        // Takes precedence over --repeats: with a budget of 60 s and 70 s per round, the loop ends
        // after the second round even if 3 were asked for.
        if (round >= 1 && Now() - roundStart > options.budget) {
            break;
        }
    }

    // Ours phase by phase on the kernels, with the schedule's bytes.
    if (report.outcomes[0].ok) {
        // The profile repeats no more often than the loop above managed, so a matrix that ran into
        // the budget after 2 rounds is profiled with at most 2.
        report.phases =
            ProfilePhases(a, std::max(1, std::min(options.repeats, report.factorRounds)), options.choice);
        // Completes the byte count begun in Zevra::Factor. It has to stay after the rounds, where
        // a faster one replaces `best` and would drop the addition.
        report.outcomes[0].best.bytes += report.phases.scheduleBytes;
    }

    std::vector<double> single = Product(a, KnownSolution(a.n, 0));
    std::vector<std::vector<double>> block;
    for (int j = 0; j < BlockWidth; ++j) {
        // Variants 1 to 8 give the block different columns, and variant 0 is left for the single
        // solve.
        block.push_back(Product(a, KnownSolution(a.n, j + 1)));
    }

    // Solves, again taking turns.
    const double solveStart = Now();
    for (int round = 0; round < MaximumRounds; ++round) {
        // The same rule as for the factorizations, but with its own repeat count and no budget.
        if (round >= options.solveRepeats && Now() - solveStart >= options.minimumSeconds) {
            break;
        }
        report.solveRounds = round + 1;
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            Outcome& outcome = report.outcomes[c];
            if (!outcome.ok) {
                continue;
            }
            // Loading comes before the clock is read, so the copy isn't timed, and it is repeated
            // in every round because ours solves in place.
            contenders[c]->LoadSingle(single);
            double start = Now();
            contenders[c]->SolveSingle();
            outcome.solveSeconds = std::min(outcome.solveSeconds, Now() - start);

            contenders[c]->LoadBlock(block);
            start = Now();
            contenders[c]->SolveBlock();
            outcome.blockSeconds = std::min(outcome.blockSeconds, Now() - start);
        }
        if (report.outcomes[0].ok) {
            // SolveBlock has just replaced the block with solutions, so the right-hand sides are
            // loaded again to give both ways of solving the same input.
            ours.LoadBlock(block);
            const double start = Now();
            ours.SolveBlockOneByOne();
            report.oneByOneSeconds = std::min(report.oneByOneSeconds, Now() - start);
        }
    }

    // Accuracy of the last solves, so the times above are of real solves.
    const double normA = InfinityNorm(a);
    for (std::size_t c = 0; c < contenders.size(); ++c) {
        Outcome& outcome = report.outcomes[c];
        if (!outcome.ok) {
            continue;
        }
        // The solves are done afresh because the buffers no longer fit: for ours the block now
        // holds the results of the one-by-one solves.
        contenders[c]->LoadSingle(single);
        contenders[c]->SolveSingle();
        outcome.residual = RelativeResidual(a, normA, contenders[c]->SingleResult().data(), single.data());
        contenders[c]->LoadBlock(block);
        contenders[c]->SolveBlock();
        for (int j = 0; j < BlockWidth; ++j) {
            outcome.blockResidual =
                std::max(outcome.blockResidual,
                         RelativeResidual(a, normA, contenders[c]->BlockResult(j).data(), block[j].data()));
        }
    }
    if (report.outcomes[0].ok) {
        // MultiSolve promises each column bit for bit what Solve gives it alone.
        report.blockMatchesSingle = true;
        ours.LoadBlock(block);
        ours.SolveBlock();
        for (int j = 0; j < BlockWidth; ++j) {
            // The single solves use a separate buffer, so the columns solved together survive
            // until they are compared.
            ours.LoadSingle(block[j]);
            ours.SolveSingle();
            const std::vector<double> alone = ours.SingleResult();
            const std::vector<double> together = ours.BlockResult(j);
            // memcmp compares the bits without a tolerance, so even 0.0 against -0.0 counts as a
            // difference. One differing column makes the result false for good.
            report.blockMatchesSingle =
                report.blockMatchesSingle && std::memcmp(alone.data(), together.data(), sizeof(double) * a.n) == 0;
        }
    }

    std::printf("\n== %s: n = %d, nnz(A) = %lld (full), factorizations best of %d, solves best of %d\n",
                a.name.c_str(), a.n, report.entries, report.factorRounds, report.solveRounds);
    std::printf("  %-20s %11s %11s %11s %10s %10s %12s %10s %9s %9s\n", "solver", "an+fact ms", "analyze ms",
                "factor ms", "solve ms", "solve8 ms", "nnz(L)", "MB held", "resid", "resid8");
    for (std::size_t c = 0; c < contenders.size(); ++c) {
        const Outcome& o = report.outcomes[c];
        if (!o.ok) {
            std::printf("  %-20s %s\n", contenders[c]->Name(), options.oursOnly ? "not run" : "failed");
            continue;
        }
        // The dashes stay for a contender whose phases weren't timed apart.
        char analyze[24] = "-", factor[24] = "-";
        if (o.best.analyzeSeconds >= 0.0) {
            std::snprintf(analyze, sizeof analyze, "%.3f", 1e3 * o.best.analyzeSeconds);
            std::snprintf(factor, sizeof factor, "%.3f", 1e3 * o.best.factorSeconds);
        }
        std::printf("  %-20s %11.3f %11s %11s %10.3f %10.3f %12lld %10.2f %9.1e %9.1e\n", contenders[c]->Name(),
                    1e3 * o.factorSeconds, analyze, factor, 1e3 * o.solveSeconds, 1e3 * o.blockSeconds, o.best.nonzerosL,
                    o.best.bytes / 1e6, o.residual, o.blockResidual);
    }
    if (report.outcomes[0].ok) {
        const PhaseProfile& p = report.phases;
        // The percentages refer to these four phases; the list-walk time is a comparison run and
        // isn't part of the sum.
        const double total = p.orderingSeconds + p.symbolicSeconds + p.scheduleSeconds + p.numericSeconds;
        std::printf("  ours, phases on the kernels: ordering %.1f ms (%.0f%%), symbolic %.1f ms + schedule %.1f ms"
                    " (%.0f%%), numeric %.1f ms (%.0f%%); list-walk numeric %.1f ms; factor %s the list walk's"
                    " bit for bit\n",
                    1e3 * p.orderingSeconds, 100.0 * p.orderingSeconds / total, 1e3 * p.symbolicSeconds,
                    1e3 * p.scheduleSeconds, 100.0 * (p.symbolicSeconds + p.scheduleSeconds) / total,
                    1e3 * p.numericSeconds, 100.0 * p.numericSeconds / total, 1e3 * p.referenceSeconds,
                    p.identical ? "equals" : "DIFFERS from");
        // Divides by the numeric time alone, not by the total: 2e9 operations in 0.5 s give 4.00.
        // A failed contender shows 0.
        auto gigaflops = [](const Outcome& o) {
            return o.ok && o.best.factorSeconds > 0.0 ? o.best.operations / o.best.factorSeconds / 1e9 : 0.0;
        };
        // The rate for ours comes from the profile's numeric phase, since the time of Factorize
        // also includes the analysis.
        std::printf("  numeric GFLOP/s: ours %.2f (list walk %.2f), CHOLMOD simplicial %.2f, supernodal %.2f;"
                    " schedule %.2f MB (%d run entries); peak memory of Factorize %.1f MB, %.2f of %.1f MB without"
                    " a schedule\n",
                    p.operations / p.numericSeconds / 1e9, p.operations / p.referenceSeconds / 1e9,
                    gigaflops(report.outcomes[2]), gigaflops(report.outcomes[3]), p.scheduleBytes / 1e6, p.listLength,
                    p.peakBytesAfter / 1e6, Ratio(p.peakBytesAfter, p.peakBytesBefore), p.peakBytesBefore / 1e6);
        std::printf("  ours: 8 x Solve %.3f ms, MultiSolve(8) / 8 x Solve = %.3f, MultiSolve columns %s Solve bit for bit\n",
                    1e3 * report.oneByOneSeconds, Ratio(report.outcomes[0].blockSeconds, report.oneByOneSeconds),
                    report.blockMatchesSingle ? "equal" : "DIFFER from");
    }
    // Pushes out the results of each matrix as soon as it is done, which matters in long runs with
    // redirected output.
    std::fflush(stdout);
    return report;
}

void PrintSummary(const std::vector<MatrixReport>& reports)
{
    std::printf("\n== Summary: ratios ours / peer (below 1.0: ours is faster or smaller)\n");
    std::printf("  %-22s %10s | %7s %7s %7s | %7s %7s %7s | %7s %7s | %7s %7s\n", "matrix", "nnz(L)", "fac/Eig",
                "fac/CHs", "fac/CHS", "sol/Eig", "sol/CHs", "sol/CHS", "MS8/8S", "MS8/CHs", "byt/CHs", "byt/Eig");
    for (const MatrixReport& r : reports) {
        // These indices follow the order of the contenders in RunMatrix.
        const Outcome& ours = r.outcomes[0];
        const Outcome& eigen = r.outcomes[1];
        const Outcome& simplicial = r.outcomes[2];
        const Outcome& supernodal = r.outcomes[3];
        // Without our own times no ratio means anything, so such a matrix is left out here and
        // from the bars below.
        if (!ours.ok) {
            std::printf("  %-22s ours failed\n", r.name.c_str());
            continue;
        }
        std::printf("  %-22s %10lld | %7.2f %7.2f %7.2f | %7.2f %7.2f %7.2f | %7.2f %7.2f | %7.2f %7.2f\n",
                    r.name.c_str(), ours.best.nonzerosL, Ratio(ours.factorSeconds, eigen.factorSeconds),
                    Ratio(ours.factorSeconds, simplicial.factorSeconds),
                    Ratio(ours.factorSeconds, supernodal.factorSeconds), Ratio(ours.solveSeconds, eigen.solveSeconds),
                    Ratio(ours.solveSeconds, simplicial.solveSeconds),
                    Ratio(ours.solveSeconds, supernodal.solveSeconds), Ratio(ours.blockSeconds, r.oneByOneSeconds),
                    Ratio(ours.blockSeconds, simplicial.blockSeconds), Ratio(ours.best.bytes, simplicial.best.bytes),
                    Ratio(ours.best.bytes, eigen.best.bytes));
    }
    std::printf("  fac = analyze + factorize (ours: Factorize), sol = one solve, MS8 = MultiSolve with 8 right-hand\n"
                "  sides, 8S = 8 calls of Solve, byt = bytes held by the factor; Eig = Eigen SimplicialLLT,\n"
                "  CHs = CHOLMOD simplicial LL', CHS = CHOLMOD supernodal.\n");
    std::printf("  Bars: fac/CHS <= 1 on bcsstk13 and the 2D grids, <= 2 on the 3D grids; fac/Eig <= 0.5 and\n"
                "  fac/CHs <= 0.5 where nnz(L) >= 1e5; sol/CHs <= 1 where nnz(L) >= 1e5; MS8/8S <= 0.3;\n"
                "  MS8/CHs <= 0.6; byt/CHs <= 0.85; peak memory of Factorize <= 1.25 of the list walk's.\n");
    int misses = 0;
    for (const MatrixReport& r : reports) {
        const Outcome& ours = r.outcomes[0];
        if (!ours.ok) {
            continue;
        }
        // Strictly above the bar is a miss, so a ratio equal to it passes. `applies` also carries
        // the test that the peer succeeded, since a missing time would otherwise pass as a ratio
        // of 0.
        auto check = [&](bool applies, double ratio, double bar, const char* what) {
            if (applies && ratio > bar) {
                std::printf("  MISSED  %-22s %-28s %.2f > %.2f\n", r.name.c_str(), what, ratio, bar);
                ++misses;
            }
        };
        const bool large = ours.best.nonzerosL >= 100000;
        const bool grid3d = r.name.rfind("grid3d", 0) == 0;
        // The grids are recognised by the start of their names, so those added with --grid count
        // too if their names begin that way; bcsstk13 has to match exactly.
        const bool supernodalBar = grid3d || r.name.rfind("grid2d", 0) == 0 || r.name == "bcsstk13";
        check(supernodalBar && r.outcomes[3].ok, Ratio(ours.factorSeconds, r.outcomes[3].factorSeconds),
              grid3d ? 2.0 : 1.0, "Factorize vs CHOLMOD super.");
        check(large && r.outcomes[1].ok, Ratio(ours.factorSeconds, r.outcomes[1].factorSeconds), 0.5,
              "Factorize vs Eigen");
        check(large && r.outcomes[2].ok, Ratio(ours.factorSeconds, r.outcomes[2].factorSeconds), 0.5,
              "Factorize vs CHOLMOD simpl.");
        check(large && r.outcomes[2].ok, Ratio(ours.solveSeconds, r.outcomes[2].solveSeconds), 1.0,
              "Solve vs CHOLMOD simpl.");
        check(true, Ratio(ours.blockSeconds, r.oneByOneSeconds), 0.3, "MultiSolve(8) vs 8 x Solve");
        check(r.outcomes[2].ok, Ratio(ours.blockSeconds, r.outcomes[2].blockSeconds), 0.6,
              "MultiSolve(8) vs CHOLMOD simpl.");
        check(r.outcomes[2].ok, Ratio(ours.best.bytes, r.outcomes[2].best.bytes), 0.85, "bytes vs CHOLMOD simpl.");
        check(true, Ratio(r.phases.peakBytesAfter, r.phases.peakBytesBefore), 1.25, "peak memory vs list walk");
        // Turns a yes-or-no result into a ratio: a differing factor gives 1.0, above the bar of
        // 0.0, and an identical one gives 0.0, which passes.
        check(true, r.phases.identical ? 0.0 : 1.0, 0.0, "factor bit for bit");
    }
    std::printf("  %d bar(s) missed\n", misses);
}

bool Wanted(const Options& options, const std::string& name)
{
    if (options.only.empty()) {
        return true;
    }
    // A part may match anywhere in the name, with case respected, and one match is enough.
    return std::any_of(options.only.begin(), options.only.end(),
                       [&](const std::string& part) { return name.find(part) != std::string::npos; });
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // The one option without a value, so it is handled before the next argument is taken as a
        // value.
        if (flag == "--ours-only") {
            options.oursOnly = true;
            continue;
        }
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr) {
            std::fprintf(stderr, "missing value after %s\n", flag.c_str());
            std::exit(2);
        }
        // Steps over the value, so the loop goes on with the next flag.
        ++i;
        if (flag == "--repeats") {
            // Keeps at least one repeat, also for text that atoi reads as 0.
            options.repeats = std::max(1, std::atoi(value));
        } else if (flag == "--solve-repeats") {
            options.solveRepeats = std::max(1, std::atoi(value));
        } else if (flag == "--minimum-seconds") {
            options.minimumSeconds = std::atof(value);
        } else if (flag == "--budget") {
            options.budget = std::atof(value);
        } else if (flag == "--data") {
            options.dataDir = value;
        } else if (flag == "--grid") {
            BenchSource grid;
            if (!GridSource(value, grid)) {
                std::fprintf(stderr, "unknown grid %s (2d-5pt-N, 2d-9pt-N, 3d-7pt-N, 3d-27pt-N)\n", value);
                std::exit(2);
            }
            options.grids.push_back(grid);
        } else if (flag == "--force") {
            std::string unknown;
            if (!AddForcedPaths(value, options.choice, unknown)) {
                std::fprintf(stderr, "unknown path %s; --force takes:\n%s", unknown.c_str(), ForcedPathsHelp());
                std::exit(2);
            }
        } else if (flag == "--only") {
            std::string list = value;
            for (std::size_t start = 0; start <= list.size();) {
                // find gives npos after the last comma, and min turns that into the end of the
                // list. For "grid,bcs" the pieces are 0 to 4 and 5 to 8; start then becomes 9,
                // past the size of 8, and the loop ends.
                const std::size_t comma = std::min(list.find(',', start), list.size());
                // Empty pieces, as in "a,,b", are dropped. An empty string is found in every name
                // and would select all matrices.
                if (comma > start) {
                    options.only.push_back(list.substr(start, comma - start));
                }
                start = comma + 1;
            }
        } else {
            std::fprintf(stderr, "unknown option %s\n", flag.c_str());
            std::exit(2);
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    openblas_set_num_threads(1);
    // Printed only as a record of the environment; the call above has already set the thread
    // count.
    const char* blasThreads = std::getenv("OPENBLAS_NUM_THREADS");
    std::printf("SolverBench: Eigen %d.%d.%d, CHOLMOD %d.%d.%d (AMD ordering, BLAS threads set to 1,"
                " OPENBLAS_NUM_THREADS=%s)\n",
                EIGEN_WORLD_VERSION, EIGEN_MAJOR_VERSION, EIGEN_MINOR_VERSION, CHOLMOD_MAIN_VERSION,
                CHOLMOD_SUB_VERSION, CHOLMOD_SUBSUB_VERSION, blasThreads != nullptr ? blasThreads : "unset");
    std::printf("ours: kernel paths %s\n", DescribeForcedPaths(options.choice).c_str());

    std::vector<BenchSource> sources =
        SolverBenchSources(options.dataDir, {"bcsstk01", "494_bus", "dwt_992", "jagmesh7", "bcsstk13"});
    // The extra grids come after the standard matrices and pass through the same --only filter.
    sources.insert(sources.end(), options.grids.begin(), options.grids.end());

    std::vector<MatrixReport> reports;
    for (const BenchSource& source : sources) {
        if (!Wanted(options, source.name)) {
            continue;
        }
        // The matrix lives for one turn of the loop, longer than the contenders in RunMatrix that
        // refer to it, and is freed before the next is made.
        const BenchMatrix a = source.make();
        if (a.n == 0) {
            std::printf("\n== %s: could not be read, skipped\n", source.name.c_str());
            continue;
        }
        reports.push_back(RunMatrix(a, options));
    }
    // The summary consists of ratios to the peers, and with --ours-only there are none.
    if (!options.oursOnly) {
        PrintSummary(reports);
    }
    // The exit status is 0 even when bars are missed or a solver failed; those show only in the
    // output.
    return 0;
}
