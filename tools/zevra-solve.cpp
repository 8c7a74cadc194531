// zevra-solve: reads a Matrix Market matrix, analyses it with ZevraSparse
// (with the ordering asked for), reports the size of the factor, factors it,
// solves for the given right-hand sides (or b = A*1), optionally writes the
// solution, and reports times and the residual. With --engine mumps, MUMPS
// over MPI factors and solves instead (SolveWithMumps.h), in the same
// report. Usage and exit statuses: --help.

#include "MatrixMarket.h"
#include "PhaseProgress.h"
#include "Residual.h"
#include "SolveOptions.h"
#include "SolveOrdering.h"
#include "SolveReport.h"
#include "SolveStatus.h"
#include "SolveWithMumps.h"
#include "Wording.h"
#include "ZevraSparse.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The clock is steady, so a change of the system time during a run cannot distort a duration or
// make it negative.
double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Hands the status back as an int so that a caller can print its one line and leave in a single
// return statement.
int Fail(SolveExit status, const std::string& message)
{
    std::fprintf(stderr, "zevra-solve: %s\n", message.c_str());
    return static_cast<int>(status);
}

// The failure of a library call; for result 1 the column whose pivot failed.
int FailCall(const char* call, int result, const ZevraSparse& solver)
{
    char code[16];
    // The library's own codes, -1 to 3, are printed in decimal; anything else is taken for an
    // HRESULT and printed in hexadecimal, so -2147467259 appears as 0x80004005.
    std::snprintf(code, sizeof code, result >= -1 && result <= 3 ? "%d" : "0x%08x", result);
    std::string message = std::string(call) + ": " + ResultCodeInWords(result) + " (result " + code + ")";
    if (result == ZevraSparse::NotPositiveDefinite && solver.FailedColumn() > 0) {
        message += ": the pivot of column " + std::to_string(solver.FailedColumn()) + " is not positive";
    }
    return Fail(ExitForResult(result), message);
}

// How messages and the report name an input.
std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }

int FailRead(const MatrixMarketStatus& status, const std::string& path)
{
    std::string message = status.Describe(InputName(path));
    // This is the one read problem that the user can lift with an option, so the message names it.
    if (status.problem == MatrixMarketProblem::TooLong) {
        message += " (see --max-bytes)";
    }
    return Fail(ExitForProblem(status.problem), message);
}

// The matrix's kind, with what reading it made of the file said once: a
// pattern's values ignored, repeated entries summed.
std::string MatrixKind(const MatrixMarketMatrix& a)
{
    // The parts are appended in a fixed order. A real symmetric file with three repeated entries
    // gives "real symmetric; 3 repeated entries summed".
    std::string kind = a.field + " " + a.symmetry;
    if (a.laplacianOfPattern) {
        kind += ", solved as graph Laplacian + identity";
    }
    if (a.ignoredPatternValues > 0) {
        kind += "; the values of " + CountOf(a.ignoredPatternValues, "pattern entry", "pattern entries") + " ignored";
    }
    if (a.repeatedEntries > 0) {
        kind += "; " + CountOf(a.repeatedEntries, "repeated entry", "repeated entries") + " summed";
    }
    return kind;
}

// Where progress lines go: standard error when it is a terminal, unless the
// user asked for quiet.
std::FILE* ProgressStream(const SolveOptions& options)
{
    // A null stream means no progress lines, so a redirected standard error receives messages
    // only.
    return !options.quiet && isatty(fileno(stderr)) ? stderr : nullptr;
}

// The result keeps a pointer to `progress`, which must therefore outlive the read. arrayRows is
// passed only for right-hand sides, where the number of rows is already known from the matrix; 0
// leaves it open.
MatrixMarketReadOptions ReadOptions(const SolveOptions& options, PhaseProgress& progress, int arrayRows = 0)
{
    MatrixMarketReadOptions read;
    read.progress = &progress;
    read.maxBytes = options.maxBytes;
    read.arrayRows = arrayRows;
    return read;
}

// The right-hand sides as K columns: the --rhs file (one column standing for
// all K), or b = A*1 in every column. `failure` holds the exit status when
// they cannot be had.
bool MakeRightHandSides(const SolveOptions& options, const MatrixMarketMatrix& a, DenseColumns& b, int& failure)
{
    // A count of 0 means that none was asked for, and one column is made.
    const int count = options.rhsCount > 0 ? options.rhsCount : 1;
    if (options.rhsPath.empty()) {
        // The product is formed in 64 bits because it could overflow an int: 3 columns of
        // 1,000,000,000 rows are 3,000,000,000 values, above the limit of 2,147,483,647. The test
        // comes before the resize, so a refused request allocates nothing.
        if (static_cast<long long>(count) * a.n > INT_MAX) {
            failure = Fail(SolveExit::Unsuitable, CountOf(count, "right-hand side", "right-hand sides") + " of " +
                                                      CountOf(a.n, "row", "rows") +
                                                      " exceed the 2^31-1 values one solve can take");
            return false;
        }
        b.rows = a.n;
        b.columns = count;
        b.values.resize(static_cast<std::size_t>(count) * a.n);
        const std::vector<double> ones(static_cast<std::size_t>(a.n), 1.0);
        for (int k = 0; k < count; ++k) {
            // Each column is the product of A with a vector of ones, so the exact solution is 1 in
            // every row. Run relies on this when it reports the error against ones.
            MultiplySymmetric(a, ones.data(), b.Column(k));
        }
        return true;
    }
    PhaseProgress progress(ProgressStream(options), "reading " + InputName(options.rhsPath));
    const MatrixMarketStatus status = ReadMatrixMarketArray(options.rhsPath, b, ReadOptions(options, progress, a.n));
    progress.Finish();
    if (!status.Ok()) {
        failure = FailRead(status, options.rhsPath);
        return false;
    }
    // Without a requested count the file's own number of columns is taken, and the next test then
    // passes. With 3 requested, a file of 1 column is repeated, one of 3 is used as it is and one
    // of 2 is refused.
    const int wanted = options.rhsCount > 0 ? options.rhsCount : b.columns;
    if (b.columns != 1 && b.columns != wanted) {
        failure = Fail(SolveExit::Unsuitable, InputName(options.rhsPath) + ": the array has " +
                                                  CountOf(b.columns, "column", "columns") + "; expected 1 or " +
                                                  std::to_string(wanted));
        return false;
    }
    // Checked again for this path, since the count may come from the file and is not known until
    // it has been read.
    if (static_cast<long long>(wanted) * a.n > INT_MAX) {
        failure = Fail(SolveExit::Unsuitable, CountOf(wanted, "right-hand side", "right-hand sides") + " of " +
                                                  CountOf(a.n, "row", "rows") +
                                                  " exceed the 2^31-1 values one solve can take");
        return false;
    }
    if (b.columns < wanted) {
        // The resize may move the storage, so column pointers are taken only after it. Column 0
        // keeps its values and is the source of the copies, which is why the loop starts at 1.
        b.values.resize(static_cast<std::size_t>(wanted) * a.n);
        for (int k = 1; k < wanted; ++k) {
            std::copy(b.Column(0), b.Column(0) + a.n, b.Column(k));
        }
        b.columns = wanted;
    }
    return true;
}

// The library's nested dissection ordering of the matrix; a result code.
int NestedDissectionOrdering(const MatrixMarketMatrix& a, std::vector<int>& ordering)
{
    // The library writes through a bare pointer, so the vector must have its n elements before the
    // call.
    ordering.assign(static_cast<std::size_t>(a.n), 0);
    return ZevraSparse::NestedDissection(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), ordering.data());
}

// The auto ordering, with the operations of each ordering tried in the
// report (those of nd negative when it was not tried); a result code.
int AutoOrdering(MatrixMarketMatrix& a, std::vector<int>& ordering, SolveReport& report)
{
    ZevraSparse withMmd;
    // Minimum degree is analysed first in any case: its factor size and operation count decide
    // whether nested dissection is worth trying, and are what it has to beat.
    int result = withMmd.Analyze(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), nullptr);
    if (result != 0) {
        return result;
    }
    report.mmdOperations = withMmd.FactorOperations();
    report.ndOperations = -1.0;
    bool takeNd = false;
    std::vector<int> nd;
    // The library's factor count leaves out the diagonal, so n is added, in 64 bits, to give the
    // full size of the factor.
    if (ZevraSparse::NestedDissectionMayPay(a.Nonzeros(), withMmd.FactorNonzeros() + static_cast<long long>(a.n),
                                         report.mmdOperations)) {
        ZevraSparse withNd;
        result = NestedDissectionOrdering(a, nd);
        if (result == 0) {
            result = withNd.Analyze(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), nd.data());
        }
        if (result != 0) {
            return result;
        }
        report.ndOperations = withNd.FactorOperations();
        // The comparison is strict, so with equal operation counts mmd is kept.
        takeNd = report.ndOperations < report.mmdOperations;
    }
    report.orderingChosen = takeNd ? "nd" : "mmd";
    if (takeNd) {
        ordering = nd;
        return 0;
    }
    // The permutation already found is handed on, so the later Analyze receives it instead of
    // computing minimum degree a second time.
    ordering.assign(static_cast<std::size_t>(a.n), 0);
    return withMmd.GetOrdering(a.n, ordering.data());
}

// The permutation that --ordering asks for, in `ordering`; empty for mmd,
// which Analyze computes itself. `failure` holds the exit status when it
// cannot be had.
bool MakeOrdering(const SolveOptions& options, MatrixMarketMatrix& a, std::vector<int>& ordering,
                  SolveReport& report, int& failure)
{
    const std::string& method = options.ordering;
    report.ordering = method;
    // Returning here leaves `ordering` empty, which AnalyzeFactorSolve turns into a null pointer
    // and SolveWithMumps receives as it is. No ordering time is recorded at this point.
    if (method == "mmd" || method == "mumps") {
        return true;  // Analyze orders by mmd itself; MUMPS orders by itself
    }
    const Clock::time_point start = Clock::now();
    if (method == "natural") {
        ordering = NaturalOrdering(a.n);
    } else if (method == "nd" || method == "auto") {
        PhaseProgress progress(ProgressStream(options), method == "nd" ? "nested dissection" : "choosing mmd or nd");
        const int result = method == "nd" ? NestedDissectionOrdering(a, ordering) : AutoOrdering(a, ordering, report);
        if (result != 0) {
            progress.Finish();
            // NestedDissection is static and the solvers of AutoOrdering are gone by now, so a
            // fresh object fills the solver parameter.
            failure = FailCall(method == "nd" ? "NestedDissection" : "Analyze", result, ZevraSparse());
            return false;
        }
    } else if (method == "metis") {
        if (!MetisAvailable()) {
            failure = Fail(SolveExit::Usage, "--ordering metis: this zevra-solve was built without METIS");
            return false;
        }
        PhaseProgress progress(ProgressStream(options), "ordering with METIS");
        if (!MetisOrdering(a, ordering)) {
            failure = Fail(SolveExit::Unsuitable, "--ordering metis: METIS_NodeND failed");
            return false;
        }
    } else {
        PhaseProgress progress(ProgressStream(options), "reading the ordering " + method);
        // Any name that is not a known method ends up here as a path; Run has already tested that
        // it can be read. Passing a.n lets the reader hold the file against the order of the
        // matrix.
        const MatrixMarketStatus status = ReadOrderingFile(method, a.n, ordering, ReadOptions(options, progress));
        if (!status.Ok()) {
            progress.Finish();
            failure = FailRead(status, method);
            return false;
        }
    }
    // Covers whichever branch ran, so for an ordering file this is the time taken to read it.
    report.orderingSeconds = SecondsSince(start);
    return true;
}

// Seconds for one pass of AnalyzeFactorSolve. Run takes the minimum of each field separately, so
// the three reported times may come from different repeats.
struct Times {
    double analyze = 0.0;
    double factor = 0.0;
    double solve = 0.0;
};

// Solves every column of x (b on entry, x on return) with the factor.
int SolveColumns(ZevraSparse& solver, int n, DenseColumns& x, const char*& call)
{
    // Both branches overwrite x in place and set `call` before calling the library, so a failure
    // is reported under the name of the call that was really made.
    if (x.columns == 1) {
        call = "Solve";
        double* rhs = x.Column(0);
        return solver.Solve(n, rhs);
    }
    call = "MultiSolve";
    std::vector<char*> columns(static_cast<std::size_t>(x.columns));
    for (int k = 0; k < x.columns; ++k) {
        // MultiSolve takes its columns as a list of char pointers. They point straight into x, so
        // x must not be resized until the call returns.
        columns[k] = reinterpret_cast<char*>(x.Column(k));
    }
    char** rhsList = columns.data();
    return solver.MultiSolve(n, x.columns, rhsList);
}

// One Analyze, one Refactorize and one solve of every column of x, timed.
// The first time round the structure part of the report is printed between
// analysis and factorization. Returns the first result that is not 0,
// naming its call.
int AnalyzeFactorSolve(ZevraSparse& solver, MatrixMarketMatrix& a, const std::vector<int>& ordering,
                       const SolveOptions& options, bool first, SolveReport& report, DenseColumns& x, Times& times,
                       const char*& call)
{
    std::FILE* progressOut = ProgressStream(options);
    // `call` is set ahead of each step so that, on an early return, it names the step whose result
    // is handed back.
    call = "Analyze";
    Clock::time_point start = Clock::now();
    PhaseProgress analysis(progressOut, "analysing (ordering " + options.ordering + ")");
    // An empty ordering becomes a null pointer, which makes the library compute its own minimum
    // degree ordering.
    int result = solver.Analyze(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(),
                                ordering.empty() ? nullptr : ordering.data());
    // The progress line is closed before the structure report can be printed, which may go to the
    // same terminal.
    analysis.Finish();
    times.analyze = SecondsSince(start);
    if (result != 0) {
        return result;
    }
    // Later repeats analyse the same structure with the same ordering, so the figures are stored
    // and printed once.
    if (first) {
        // The strict factor count plus one diagonal entry for each of the Order() columns, added
        // in 64 bits.
        report.factorNonzeros = static_cast<long long>(solver.FactorNonzeros()) + solver.Order();
        report.subscripts = solver.SubscriptCount();
        report.operations = solver.FactorOperations();
        report.factorBytes = FactorBytes(solver.Order(), solver.FactorNonzeros(), solver.SubscriptCount());
        // With --json nothing may be printed yet, because standard output is to carry the JSON
        // report, written at the end of Run.
        if (!options.quiet && !options.json) {
            PrintStructureReport(stdout, report);
        }
    }

    call = "Refactorize";
    char label[96];
    // report.operations was filled on the first pass and still holds on later ones, so every
    // repeat shows the same estimate.
    std::snprintf(label, sizeof label, "factorizing (%.3g operations)", report.operations);
    start = Clock::now();
    PhaseProgress factorization(progressOut, label);
    // This is also the first numerical factorization: there is no separate call for it. It works
    // on the structure that Analyze has just set up and takes the values for the first time.
    result = solver.Refactorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
    factorization.Finish();
    times.factor = SecondsSince(start);
    if (result != 0) {
        return result;
    }

    start = Clock::now();
    PhaseProgress solves(progressOut, "solving (" + CountOf(x.columns, "right-hand side", "right-hand sides") + ")");
    result = SolveColumns(solver, a.n, x, call);
    solves.Finish();
    times.solve = SecondsSince(start);
    return result;
}

// --refactor R: R more Refactorize calls on the same values, timed.
int TimeRefactorizations(ZevraSparse& solver, MatrixMarketMatrix& a, const SolveOptions& options,
                         SolveReport& report)
{
    // Must follow a successful Analyze on the same solver, and needs at least one refactorization
    // because the mean divides by their number; Run calls it only when the count is above 0.
    report.refactors = options.refactors;
    PhaseProgress progress(ProgressStream(options), "refactorizing (" + CountOf(options.refactors, "call", "calls") + ")");
    double total = 0.0;
    for (int k = 0; k < options.refactors; ++k) {
        const Clock::time_point start = Clock::now();
        const int result = solver.Refactorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
        const double seconds = SecondsSince(start);
        if (result != 0) {
            return result;
        }
        total += seconds;
        // The first call sets the best time, since there is nothing earlier to compare with. Times
        // of 0.2, 0.1 and 0.3 seconds give a best of 0.1 and a mean of 0.2.
        report.refactorBestSeconds = k == 0 ? seconds : std::min(report.refactorBestSeconds, seconds);
    }
    report.refactorMeanSeconds = total / options.refactors;
    return 0;
}

// Carries one command from its arguments to its exit status. Checks that need no matrix come
// first, so a bad option or an absent engine is refused before a long read. Then come the matrix,
// the right-hand sides, the ordering and the solve by one of the two engines, after which
// residuals, output files and reports are handled alike for both. Each failing step has printed
// its line by the time its status is returned.
int Run(int argc, char** argv)
{
    SolveOptions options;
    std::string error;
    if (!ParseSolveOptions(argc, argv, options, error)) {
        return Fail(SolveExit::Usage, error + " (see zevra-solve --help)");
    }
    if (options.help) {
        std::fputs(SolveUsage(), stdout);
        return static_cast<int>(SolveExit::Solved);
    }
    if (options.version) {
        std::printf("zevra-solve %s (ZEVRASparseSolver %s; %s%s)\n", ZEVRA_VERSION, ZevraSparse::Version(),
                    MetisAvailable() ? "METIS linked: --ordering metis" : "METIS not linked: no --ordering metis",
                    MumpsAvailable() ? "; --engine mumps with MUMPS over MPI" : "");
        return static_cast<int>(SolveExit::Solved);
    }
    // Done before anything is opened for reading or writing, so a refused command leaves its files
    // as they were.
    if (OutputWouldOverwriteInput(options, error)) {
        return Fail(SolveExit::Usage, error);
    }
    // What is not a method name must be the path of an ordering file, and access reports early,
    // through errno, why it cannot be read.
    if (!IsOrderingMethod(options.ordering) && access(options.ordering.c_str(), R_OK) != 0) {
        return Fail(SolveExit::Usage, "--ordering " + options.ordering +
                                          " is neither mmd, natural, nd, auto, metis nor mumps, nor a readable file (" +
                                          std::strerror(errno) + ")");
    }
    const bool byMumps = options.engine == "mumps";
    if (byMumps) {
        const int status = CheckMumpsEngine(options);
        if (status != 0) {
            return status;
        }
    }

    SolveReport report;
    // The read time runs until the right-hand sides are ready, so it includes their file or the
    // computing of A*1.
    const Clock::time_point readStart = Clock::now();
    MatrixMarketMatrix a;
    {
        PhaseProgress progress(ProgressStream(options), "reading " + InputName(options.matrixPath));
        const MatrixMarketStatus status = ReadMatrixMarketMatrix(options.matrixPath, a, ReadOptions(options, progress));
        progress.Finish();
        if (!status.Ok()) {
            return FailRead(status, options.matrixPath);
        }
    }
    DenseColumns b;
    int failure = 0;
    if (!MakeRightHandSides(options, a, b, failure)) {
        return failure;
    }
    report.readSeconds = SecondsSince(readStart);
    report.matrixPath = InputName(options.matrixPath);
    report.matrixKind = MatrixKind(a);
    report.n = a.n;
    report.storedNonzeros = a.Nonzeros();
    report.rhsSource = options.rhsPath.empty() ? "b = A*1" : InputName(options.rhsPath);
    if (b.repeatedEntries > 0) {
        report.rhsSource += "; " + CountOf(b.repeatedEntries, "repeated entry", "repeated entries") + " summed";
    }
    report.rhsCount = b.columns;
    report.repeats = options.repeats;
    report.outPath = options.outPath;

    std::vector<int> ordering;
    if (!MakeOrdering(options, a, ordering, report, failure)) {
        return failure;
    }

    ZevraSparse solver;
    // Filled either by SolveWithMumps or, for the library, from a copy of b on each repeat.
    DenseColumns x;
    if (byMumps) {
        const int status = SolveWithMumps(options, a, b, ordering, ProgressStream(options), report, x);
        if (status != 0) {
            return status;
        }
    }
    // MUMPS gets its repeats through its job, so this loop is skipped for it. The library's solver
    // object is reused, and every pass analyses afresh.
    for (int repeat = 0; !byMumps && repeat < options.repeats; ++repeat) {
        // The solve overwrites its right-hand sides, so each pass starts from a new copy; b itself
        // stays intact for the residuals below.
        x = b;
        Times times;
        const char* call = nullptr;
        const int result = AnalyzeFactorSolve(solver, a, ordering, options, repeat == 0, report, x, times, call);
        if (result != 0) {
            return FailCall(call, result, solver);
        }
        // The first pass sets the times and later ones can only lower them: analyses of 0.5, 0.4
        // and 0.6 seconds are reported as 0.4.
        const bool keep = repeat == 0;
        report.analyzeSeconds = keep ? times.analyze : std::min(report.analyzeSeconds, times.analyze);
        report.factorSeconds = keep ? times.factor : std::min(report.factorSeconds, times.factor);
        report.solveSeconds = keep ? times.solve : std::min(report.solveSeconds, times.solve);
    }
    // Runs after the timed solves, so x is already final. The values are the same each time, and
    // the solver is left holding a factor of the same matrix.
    if (options.refactors > 0 && !byMumps) {
        const int result = TimeRefactorizations(solver, a, options, report);
        if (result != 0) {
            return FailCall("Refactorize", result, solver);
        }
    }

    // The norm depends on A alone, so it is computed once and shared by the residuals of all
    // columns.
    const double normA = InfinityNorm(a);
    for (int k = 0; k < x.columns; ++k) {
        const double residual = RelativeResidual(a, normA, x.Column(k), b.Column(k));
        // The report keeps one figure for all columns, that of the worst one, so a single bad
        // column is not hidden by good ones.
        report.residual = LargerOrNan(report.residual, residual);
    }
    // The exact solution is known only when b was made as A*1; for right-hand sides from a file
    // there is nothing to compare x with.
    report.errorAgainstOnes = options.rhsPath.empty();
    if (report.errorAgainstOnes) {
        for (int k = 0; k < x.columns; ++k) {
            report.maxError = LargerOrNan(report.maxError, MaxErrorAgainstOnes(x.Column(k), a.n));
        }
    }
    if (options.outPath == "-") {
        // With --quiet standard output holds nothing else.
        const std::string text = FormatMatrixMarketArray(x);
        // The flush is part of the test because stdout is buffered: a full disk may show up only
        // when the buffer is written out.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            return Fail(SolveExit::Unreadable, std::string("cannot write the solution to standard output: ") +
                                                   std::strerror(errno));
        }
    } else if (!options.outPath.empty()) {
        const MatrixMarketStatus written = WriteMatrixMarketArray(options.outPath, x);
        if (!written.Ok()) {
            return Fail(ExitForProblem(written.problem), written.Describe(options.outPath));
        }
    }
    // Uses the factor that the solver holds from its last Refactorize, so it has to come after the
    // loop and the extra refactorizations.
    if (!options.inverseDiagonalPath.empty()) {
        const Clock::time_point inverseStart = Clock::now();
        // Shaped as an array of n rows and one column so that the writer used for solutions can
        // write it too.
        DenseColumns diagonal{a.n, 1, std::vector<double>(a.n)};
        const int result = solver.InverseDiagonal(a.n, diagonal.values.data());
        if (result != 0) {
            return FailCall("InverseDiagonal", result, solver);
        }
        // Taken before the file is written, so the time is that of the computation alone.
        report.inverseDiagonalSeconds = SecondsSince(inverseStart);
        report.inverseDiagonalPath = options.inverseDiagonalPath;
        const MatrixMarketStatus written = WriteMatrixMarketArray(options.inverseDiagonalPath, diagonal);
        if (!written.Ok()) {
            return Fail(ExitForProblem(written.problem), written.Describe(options.inverseDiagonalPath));
        }
    }
    // Tested before --quiet, so the JSON report is printed even when both options are given.
    if (options.json) {
        PrintJsonReport(stdout, report);
    } else if (!options.quiet) {
        if (byMumps) {
            PrintStructureReport(stdout, report);  // known only once MUMPS has factored
        }
        PrintResultReport(stdout, report);
    }
    return static_cast<int>(SolveExit::Solved);
}

}  // namespace

// Memory that runs out in this program's own containers arrives here as bad_alloc and gives status
// 5, while the library reports its own shortage as a result code and gives 11. By the time the
// message is printed, unwinding has destroyed the progress lines and solvers inside Run.
int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail(SolveExit::OutOfMemory, "out of memory");
    }
}
