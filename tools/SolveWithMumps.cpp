/*
 * Runs the solve in separate MPI processes and turns their reply into the report that zevra-solve
 * prints. MakeJob settles where the worker and mpirun are and how many ranks to start;
 * CheckMumpsEngine uses it as a dry run, and SolveWithMumps builds the job again for the real one.
 * RunMumps then calls back into MumpsProgress as phases start. The outcome is checked in two
 * steps, first that the worker replied and then that MUMPS solved, before its figures are copied
 * into the report and the solution is moved out.
 */
#include "SolveWithMumps.h"

#include "MumpsEngine.h"
#include "MumpsStatus.h"
#include "PhaseProgress.h"
#include "SolveStatus.h"
#include "Wording.h"
#include "ZevraSparse.h"

#include <chrono>
#include <climits>
#include <optional>
#include <sstream>

#include <unistd.h>

namespace {

constexpr const char* kWorkerName = "zevra-mumps-worker";

int Fail(SolveExit status, const std::string& message)
{
    std::fprintf(stderr, "zevra-solve: %s\n", message.c_str());
    return static_cast<int>(status);
}

// The folder of this program, from /proc/self/exe.
std::string OwnFolder()
{
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    // Without the link the folder becomes ".", and the worker is then looked for relative to the
    // current directory.
    if (length <= 0) {
        return ".";
    }
    const std::string self(path, static_cast<std::size_t>(length));
    const std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? "." : self.substr(0, slash);
}

// The job of --engine mumps: the worker beside zevra-solve (the build
// tree) or where it is installed, relative to zevra-solve's folder; mpirun
// as found when zevra-solve was built. False, with one line, when either is
// not there.
bool MakeJob(const SolveOptions& options, MumpsJob& job, std::string& error)
{
    const std::string folder = OwnFolder();
    const std::string candidates[] = {folder + "/" + kWorkerName,
                                      folder + "/" + ZEVRA_WORKER_FROM_BIN + "/" + kWorkerName};
    for (const std::string& candidate : candidates) {
        // The first match wins: once job.worker is set, the installed copy no longer replaces the
        // one beside the program.
        if (job.worker.empty() && access(candidate.c_str(), X_OK) == 0) {
            job.worker = candidate;
        }
    }
    if (job.worker.empty()) {
        error = std::string("--engine mumps: ") + kWorkerName + " is not beside zevra-solve (looked for " +
                candidates[0] + " and " + candidates[1] + ")";
        return false;
    }
    job.mpirun = BuiltMpirun();
    if (access(job.mpirun.c_str(), X_OK) != 0) {
        error = "--engine mumps: " + job.mpirun + " is not there (Debian: openmpi-bin)";
        return false;
    }
    // Splits on white space alone, so quotes do not group words: "--bind-to none" becomes the two
    // arguments "--bind-to" and "none".
    std::istringstream words(options.mpirunOptions);
    for (std::string word; words >> word;) {
        job.mpirunOptions.push_back(word);
    }
    job.ranks = options.ranks;
    job.repeats = options.repeats;
    job.refactors = options.refactors;
    return true;
}

// Progress lines for the phases of MUMPS, as the worker starts them.
class MumpsProgress : public MumpsPhaseWatcher {
public:
    MumpsProgress(std::FILE* out, int ranks) : out_(out), ranks_(CountOf(ranks, "rank", "ranks")) {}

    // Ends the line of the previous phase before the next one is constructed, so two lines are
    // never live on the same stream.
    void Begin(const std::string& label)
    {
        line_.reset();
        line_.emplace(out_, label);
    }
    // With 4 ranks and an estimate of 1.5e9, factorization reads "MUMPS factorizing (4 ranks,
    // about 1.5e+09 operations)"; the other phases leave the estimate out.
    void PhaseStarted(MumpsPhase phase, double estimatedOperations) override
    {
        char estimate[64] = "";
        if (phase == MumpsPhase::Factorization) {
            std::snprintf(estimate, sizeof estimate, ", about %.3g operations", estimatedOperations);
        }
        const char* name = phase == MumpsPhase::Analysis          ? "analysing"
                           : phase == MumpsPhase::Factorization   ? "factorizing"
                           : phase == MumpsPhase::Solve           ? "solving"
                           : phase == MumpsPhase::Refactorization ? "refactorizing"
                                                                  : "running";
        Begin(std::string("MUMPS ") + name + " (" + ranks_ + estimate + ")");
    }
    void End() { line_.reset(); }

private:
    std::FILE* out_;
    std::string ranks_;
    std::optional<PhaseProgress> line_;
};

// --ordering mmd: the library's minimum degree, which Analyze computes.
int MinimumDegreeOrdering(MatrixMarketMatrix& a, std::vector<int>& ordering)
{
    ZevraSparse solver;
    // Only the structure is passed, no values, and the null ordering leaves the choice to the
    // library. GetOrdering has something to return only after this succeeds.
    int result = solver.Analyze(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), nullptr);
    if (result == 0) {
        ordering.assign(static_cast<std::size_t>(a.n), 0);
        result = solver.GetOrdering(a.n, ordering.data());
    }
    if (result != 0) {
        char code[16];
        std::snprintf(code, sizeof code, "%d", result);
        return Fail(ExitForResult(result),
                    std::string("Analyze: ") + ResultCodeInWords(result) + " (result " + code + ")");
    }
    return 0;
}

}  // namespace

bool MumpsAvailable() { return true; }

int CheckMumpsEngine(const SolveOptions& options)
{
    MumpsJob job;
    std::string error;
    // The job itself is thrown away; only whether it can be made matters here.
    return MakeJob(options, job, error) ? 0 : Fail(SolveExit::EngineFailed, error);
}

int SolveWithMumps(const SolveOptions& options, MatrixMarketMatrix& a, const DenseColumns& b,
                   std::vector<int> ordering, std::FILE* progress, SolveReport& report, DenseColumns& x)
{
    MumpsJob job;
    std::string error;
    if (!MakeJob(options, job, error)) {
        return Fail(SolveExit::EngineFailed, error);
    }
    // The caller passes an empty ordering for mmd, so it is computed here, into the by-value
    // parameter, before any rank is started.
    if (options.ordering == "mmd") {
        const auto start = std::chrono::steady_clock::now();
        PhaseProgress line(progress, "minimum degree ordering");
        const int failure = MinimumDegreeOrdering(a, ordering);
        if (failure != 0) {
            return failure;
        }
        report.orderingSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    MumpsProgress lines(progress, job.ranks);
    // This line stays until the first PhaseStarted replaces it, so it covers the start of mpirun
    // and the worker.
    lines.Begin("starting MUMPS (" + CountOf(job.ranks, "rank", "ranks") + ")");
    MumpsRun run;
    const bool replied = RunMumps(job, a, b, ordering, &lines, run, error);
    // The progress line is ended before Fail can write its message to the same terminal.
    lines.End();
    if (!replied) {
        return Fail(SolveExit::EngineFailed, error);
    }
    const MumpsOutcome& outcome = run.outcome;
    if (!MumpsSolved(outcome)) {
        return Fail(ExitForMumps(outcome), DescribeMumpsFailure(outcome, job.ranks));
    }

    EngineReport& engine = report.engine;
    engine.name = std::string("MUMPS ") + outcome.version;
    engine.ranks = job.ranks;
    engine.ordering = MumpsOrderingName(outcome.orderingUsed);
    // Any code but 1 means that MUMPS did not order by the permutation it was given, and the
    // report says so.
    if (outcome.orderingUsed != 1) {
        engine.ordering += ", its own choice";
    }
    engine.memoryTotalMb = outcome.memoryTotalMb;
    engine.memoryLargestRankMb = outcome.memoryLargestRankMb;
    engine.runSeconds = run.seconds;
    report.factorNonzeros = outcome.factorEntries;
    // No count of subscripts comes back from this engine; -1, which no real count can be, marks
    // that.
    report.subscripts = -1;
    report.operations = outcome.operations;
    // Eight bytes for each double, without the index arrays: 1,000,000 entries give 8,000,000
    // bytes.
    report.factorBytes = 8 * outcome.factorEntries;
    report.analyzeSeconds = outcome.analyzeSeconds;
    report.factorSeconds = outcome.factorSeconds;
    report.solveSeconds = outcome.solveSeconds;
    report.refactors = options.refactors;
    report.refactorBestSeconds = outcome.refactorBestSeconds;
    report.refactorMeanSeconds = outcome.refactorMeanSeconds;
    x = std::move(run.x);
    return 0;
}
