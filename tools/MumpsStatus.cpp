/*
 * Turns the outcome of a MUMPS run into an exit status and a line of text for the user. Both
 * functions look first at the worker's own problem, then at the phase that failed, and last at
 * INFOG(1) through one shared table, so that status and words for a code stay together. A count of
 * negative pivots takes precedence over the table.
 */
#include "MumpsStatus.h"

#include "Wording.h"

namespace {

// The errors of INFOG(1) that zevra-solve may meet, by kind.
struct MumpsError {
    int info;
    SolveExit exit;
    const char* words;
};

// Codes -8, -9, -17 and -20 are those on which MumpsSession::Factorize retries with more
// workspace, hence "even after more was given". A change to that list should be matched here.
const MumpsError kMumpsErrors[] = {
    {-2, SolveExit::InvalidArguments, "the number of entries is out of range"},
    {-3, SolveExit::InvalidArguments, "MUMPS was called with an invalid JOB"},
    {-4, SolveExit::InvalidArguments, "the given ordering is not a permutation"},
    {-5, SolveExit::LibraryOutOfMemory, "the real workspace of the analysis could not be allocated"},
    {-6, SolveExit::NotPositiveDefinite, "the matrix is structurally singular"},
    {-7, SolveExit::LibraryOutOfMemory, "the integer workspace of the analysis could not be allocated"},
    {-8, SolveExit::LibraryOutOfMemory, "the integer workspace is too small, even after more was given"},
    {-9, SolveExit::LibraryOutOfMemory, "the real workspace is too small, even after more was given"},
    {-10, SolveExit::NotPositiveDefinite, "the matrix is numerically singular: a pivot is zero"},
    {-11, SolveExit::LibraryOutOfMemory, "the real workspace of the solve is too small"},
    {-13, SolveExit::LibraryOutOfMemory, "an allocation failed"},
    {-14, SolveExit::LibraryOutOfMemory, "the integer workspace of the solve is too small"},
    {-16, SolveExit::InvalidArguments, "the order n is out of range"},
    {-17, SolveExit::LibraryOutOfMemory, "the send buffer is too small, even after more was given"},
    {-19, SolveExit::LibraryOutOfMemory, "the memory allowed to a rank is too small"},
    {-20, SolveExit::LibraryOutOfMemory, "the receive buffer is too small, even after more was given"},
    {-22, SolveExit::InvalidArguments, "an array of the input is missing or too small"},
    {-23, SolveExit::EngineFailed, "MPI was not initialised"},
    {-25, SolveExit::EngineFailed, "BLACS could not be initialised"},
    {-26, SolveExit::InvalidArguments, "the leading dimension of the right-hand sides is out of range"},
    {-40, SolveExit::NotPositiveDefinite,
     "the matrix is not positive definite (a pivot of the root front, factored by ScaLAPACK, is not positive)"},
};

// Null for a code without a row, such as -12; both callers must handle that.
const MumpsError* Lookup(int info)
{
    for (const MumpsError& error : kMumpsErrors) {
        if (error.info == info) {
            return &error;
        }
    }
    return nullptr;
}

const char* PhaseName(MumpsPhase phase)
{
    switch (phase) {
    case MumpsPhase::Start:
        return "start";
    case MumpsPhase::Analysis:
        return "analysis";
    case MumpsPhase::Factorization:
        return "factorization";
    case MumpsPhase::Solve:
        return "solve";
    case MumpsPhase::Refactorization:
        return "refactorization";
    case MumpsPhase::None:
        break;
    }
    // Reached for None and for a value outside the enumeration.
    return "run";
}

}  // namespace

// The order of the tests matters: a worker problem means that MUMPS's own figures say nothing
// useful, so it is settled first.
SolveExit ExitForMumps(const MumpsOutcome& outcome)
{
    switch (outcome.problem) {
    case WorkerProblem::None:
        break;
    case WorkerProblem::OutOfMemory:
        return SolveExit::LibraryOutOfMemory;
    case WorkerProblem::BadRequest:
    case WorkerProblem::RankCount:
        return SolveExit::EngineFailed;
    }
    if (outcome.failedPhase == MumpsPhase::None) {
        return SolveExit::Solved;
    }
    // A failed start is the engine's fault whatever INFOG(1) holds, so the table is not consulted.
    if (outcome.failedPhase == MumpsPhase::Start) {
        return SolveExit::EngineFailed;
    }
    // Tested before the lookup, so 3 negative pivots give NotPositiveDefinite even if INFOG(1) has
    // no row or one of another kind.
    if (outcome.negativePivots > 0) {
        return SolveExit::NotPositiveDefinite;
    }
    const MumpsError* error = Lookup(outcome.info1);
    return error != nullptr ? error->exit : SolveExit::InternalFailure;
}

// Meant for an outcome that MumpsSolved rejects; a solved one would be described as a failure of
// the "run". The ranks are those asked for, not those mpirun started.
std::string DescribeMumpsFailure(const MumpsOutcome& outcome, int ranks)
{
    const std::string where = "MUMPS on " + CountOf(ranks, "rank", "ranks");
    switch (outcome.problem) {
    case WorkerProblem::None:
        break;
    case WorkerProblem::OutOfMemory:
        return where + ": rank " + std::to_string(outcome.problemRank) + " has no memory for its part of the matrix";
    case WorkerProblem::BadRequest:
        return where + ": the worker did not understand the request (is zevra-mumps-worker of this build?)";
    case WorkerProblem::RankCount:
        return where + ": mpirun started another number of ranks than asked for";
    }
    const std::string phase = where + ", " + PhaseName(outcome.failedPhase);
    if (outcome.negativePivots > 0) {
        return phase + ": the matrix is not positive definite: " +
               CountOf(outcome.negativePivots, "negative pivot", "negative pivots") + " (INFOG(12) = " +
               std::to_string(outcome.negativePivots) + ")";
    }
    // INFOG(1) = -10 and INFOG(2) = 7 in the factorization end the line with "factorization:
    // INFOG(1) = -10, INFOG(2) = 7: the matrix is numerically singular: a pivot is zero". An
    // unlisted code still shows both numbers, which the guide explains.
    const MumpsError* error = Lookup(outcome.info1);
    return phase + ": INFOG(1) = " + std::to_string(outcome.info1) + ", INFOG(2) = " + std::to_string(outcome.info2) +
           ": " + (error != nullptr ? error->words : "see the MUMPS users' guide");
}
