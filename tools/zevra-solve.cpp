// zevra-solve: reads a Matrix Market matrix, factors it with ZevraSparse,
// solves for the given right-hand sides (or b = A*1), optionally writes the
// solution, and prints a short report. Usage and exit statuses: --help.

#include "MatrixMarket.h"
#include "Residual.h"
#include "SolveOptions.h"
#include "SolveReport.h"
#include "SolveStatus.h"
#include "ZevraSparse.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int Fail(SolveExit status, const std::string& message)
{
    std::fprintf(stderr, "zevra-solve: %s\n", message.c_str());
    return static_cast<int>(status);
}

int FailCall(const char* call, int result)
{
    char code[16];
    std::snprintf(code, sizeof code, result >= -1 && result <= 3 ? "%d" : "0x%08x", result);
    return Fail(ExitForResult(result), std::string(call) + ": " + ResultCodeInWords(result) + " (result " + code + ")");
}

std::string MatrixKind(const MatrixMarketMatrix& a)
{
    std::string kind = a.field + " " + a.symmetry;
    if (a.laplacianOfPattern) {
        kind += ", solved as graph Laplacian + identity";
    }
    return kind;
}

// The right-hand sides as K columns: the --rhs file (one column standing for
// all K), or b = A*1 in every column. `failure` holds the exit status when they cannot be had.
bool MakeRightHandSides(const SolveOptions& options, const MatrixMarketMatrix& a, DenseColumns& b, int& failure)
{
    if (options.rhsPath.empty()) {
        const int count = std::max(options.rhsCount, 1);
        if (static_cast<long long>(count) * a.n > INT_MAX) {
            failure = Fail(SolveExit::Unsuitable, std::to_string(count) + " right-hand sides of " + std::to_string(a.n) +
                                                   " rows exceed the 2^31-1 values one solve can take");
            return false;
        }
        b.rows = a.n;
        b.columns = count;
        b.values.resize(static_cast<std::size_t>(count) * a.n);
        const std::vector<double> ones(static_cast<std::size_t>(a.n), 1.0);
        for (int k = 0; k < count; ++k) {
            MultiplySymmetric(a, ones.data(), b.Column(k));
        }
        return true;
    }
    MatrixMarketReadOptions readOptions;
    readOptions.progress = stderr;
    const MatrixMarketStatus status = ReadMatrixMarketArray(options.rhsPath, b, readOptions);
    if (!status.Ok()) {
        failure = Fail(ExitForProblem(status.problem), status.Describe(options.rhsPath));
        return false;
    }
    const int count = options.rhsCount > 0 ? options.rhsCount : b.columns;
    if (b.rows != a.n || (b.columns != 1 && b.columns != count)) {
        failure = Fail(SolveExit::Unsuitable,
                    options.rhsPath + ": the array is " + std::to_string(b.rows) + " x " + std::to_string(b.columns) +
                        "; expected " + std::to_string(a.n) + " rows and 1" +
                        (count > 1 ? " or " + std::to_string(count) : std::string()) + " columns");
        return false;
    }
    if (static_cast<long long>(count) * a.n > INT_MAX) {
        failure = Fail(SolveExit::Unsuitable, std::to_string(count) + " right-hand sides of " + std::to_string(a.n) +
                                               " rows exceed the 2^31-1 values one solve can take");
        return false;
    }
    if (b.columns < count) {
        b.values.resize(static_cast<std::size_t>(count) * a.n);
        for (int k = 1; k < count; ++k) {
            std::copy(b.Column(0), b.Column(0) + a.n, b.Column(k));
        }
        b.columns = count;
    }
    return true;
}

// One Factorize and one solve of every column of x (b on entry, x on
// return), timed. Returns the first result that is not 0, naming its call.
int FactorAndSolve(ZevraSparse& solver, MatrixMarketMatrix& a, DenseColumns& x, double& factorizeSeconds,
                   double& solveSeconds, const char*& call)
{
    call = "Factorize";
    Clock::time_point start = Clock::now();
    int result = solver.Factorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
    factorizeSeconds = SecondsSince(start);
    if (result != 0) {
        return result;
    }
    if (x.columns == 1) {
        call = "Solve";
        double* rhs = x.Column(0);
        start = Clock::now();
        result = solver.Solve(a.n, rhs);
    } else {
        call = "MultiSolve";
        std::vector<char*> columns(static_cast<std::size_t>(x.columns));
        for (int k = 0; k < x.columns; ++k) {
            columns[k] = reinterpret_cast<char*>(x.Column(k));
        }
        char** rhsList = columns.data();
        start = Clock::now();
        result = solver.MultiSolve(a.n, x.columns, rhsList);
    }
    solveSeconds = SecondsSince(start);
    return result;
}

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

    SolveReport report;
    const Clock::time_point readStart = Clock::now();
    MatrixMarketMatrix a;
    MatrixMarketReadOptions readOptions;
    readOptions.progress = stderr;
    const MatrixMarketStatus status = ReadMatrixMarketMatrix(options.matrixPath, a, readOptions);
    if (!status.Ok()) {
        return Fail(ExitForProblem(status.problem), status.Describe(options.matrixPath));
    }
    DenseColumns b;
    int failure = 0;
    if (!MakeRightHandSides(options, a, b, failure)) {
        return failure;
    }
    report.readSeconds = SecondsSince(readStart);

    ZevraSparse solver;
    DenseColumns x;
    for (int repeat = 0; repeat < options.repeats; ++repeat) {
        x = b;
        double factorizeSeconds = 0.0;
        double solveSeconds = 0.0;
        const char* call = nullptr;
        const int result = FactorAndSolve(solver, a, x, factorizeSeconds, solveSeconds, call);
        if (result != 0) {
            return FailCall(call, result);
        }
        report.factorizeSeconds = repeat == 0 ? factorizeSeconds : std::min(report.factorizeSeconds, factorizeSeconds);
        report.solveSeconds = repeat == 0 ? solveSeconds : std::min(report.solveSeconds, solveSeconds);
    }

    const double normA = InfinityNorm(a);
    for (int k = 0; k < x.columns; ++k) {
        const double residual = RelativeResidual(a, normA, x.Column(k), b.Column(k));
        report.residual = LargerOrNan(report.residual, residual);
    }
    report.errorAgainstOnes = options.rhsPath.empty();
    if (report.errorAgainstOnes) {
        for (int k = 0; k < x.columns; ++k) {
            report.maxError = LargerOrNan(report.maxError, MaxErrorAgainstOnes(x.Column(k), a.n));
        }
    }
    if (!options.outPath.empty()) {
        const MatrixMarketStatus written = WriteMatrixMarketArray(options.outPath, x);
        if (!written.Ok()) {
            return Fail(ExitForProblem(written.problem), written.Describe(options.outPath));
        }
    }

    report.matrixPath = options.matrixPath;
    report.matrixKind = MatrixKind(a);
    report.n = a.n;
    report.storedNonzeros = a.Nonzeros();
    report.factorNonzeros = static_cast<long long>(solver.FactorNonzeros()) + solver.Order();
    report.subscripts = solver.SubscriptCount();
    report.factorBytes = FactorBytes(solver.Order(), solver.FactorNonzeros(), solver.SubscriptCount());
    report.rhsSource = options.rhsPath.empty() ? "b = A*1" : options.rhsPath;
    report.rhsCount = x.columns;
    report.repeats = options.repeats;
    report.outPath = options.outPath;
    PrintSolveReport(stdout, report);
    return static_cast<int>(SolveExit::Solved);
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail(SolveExit::OutOfMemory, "out of memory");
    }
}
