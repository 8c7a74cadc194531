#pragma once

// What zevra-solve and its MUMPS worker (zevra-mumps-worker, run under
// mpirun) say to each other over the Unix socket on which zevra-solve
// listens and rank 0 connects. Both are of one build on one host, so numbers
// travel as they lie in memory; the magic words, with their version, tell a
// worker of another build apart.
//
// Request, in this order:
//   kRequestMagic, MumpsRequestHeader,
//   one MatrixSection per rank (rank 0 first): its header, then
//     columnCount + 1 column starts (0-based offsets into the section),
//     the 1-based rows of its entries, then their values,
//   the ordering (n ints, new to old, 1-based) when header.givenOrdering,
//   the right-hand sides (n * rhsCount doubles, by columns).
// Reply: kReplyMagic, then messages, each a MumpsMessageHead and its bytes:
//   PhaseStarted as every phase begins (for progress lines), then one
//   Outcome, followed by the solutions (n * rhsCount doubles) when it
//   succeeded.

#include <cstddef>
#include <cstdint>

constexpr char kRequestMagic[8] = {'Z', 'E', 'V', 'R', 'A', 'M', 'Q', '1'};
constexpr char kReplyMagic[8] = {'Z', 'E', 'V', 'R', 'A', 'M', 'R', '1'};

struct MumpsRequestHeader {
    std::int32_t n;
    std::int32_t ranks;          // sections that follow; must be mpirun's number of ranks
    std::int64_t nonzeros;       // entries of the upper triangle, over all sections
    std::int32_t rhsCount;
    std::int32_t repeats;        // analysis, factorization and solve, each timed, best kept
    std::int32_t refactors;      // further factorizations timed after the first
    std::int32_t givenOrdering;  // 1: an ordering follows the sections
};

// The columns [firstColumn, firstColumn + columnCount) of the upper triangle.
struct MatrixSectionHeader {
    std::int32_t firstColumn;  // 0-based
    std::int32_t columnCount;
    std::int64_t entries;
};

enum class MumpsMessage : std::int32_t { PhaseStarted = 1, Outcome = 2 };

struct MumpsMessageHead {
    MumpsMessage tag;
    std::int32_t spare;
    std::int64_t bytes;  // of the payload that follows
};

// JOB = -1 starts an instance, 1 analyses, 2 factors (again for --refactor), 3 solves.
enum class MumpsPhase : std::int32_t { None = 0, Start, Analysis, Factorization, Solve, Refactorization };

struct MumpsPhaseStarted {
    MumpsPhase phase;
    std::int32_t spare;
    double estimatedOperations;  // factorization: RINFOG(1) of the analysis; else 0
};

// Problems of the worker itself, outside MUMPS.
enum class WorkerProblem : std::int32_t {
    None = 0,
    BadRequest = 1,   // the request breaks the format above
    RankCount = 2,    // mpirun started another number of ranks than the request has sections
    OutOfMemory = 3,  // a rank could not hold its part
};

struct MumpsOutcome {
    WorkerProblem problem;
    std::int32_t problemRank;
    MumpsPhase failedPhase;       // None when every phase succeeded
    std::int32_t info1;           // INFOG(1) of the failed phase
    std::int32_t info2;           // INFOG(2)
    std::int32_t orderingUsed;    // INFOG(7)
    std::int32_t negativePivots;  // INFOG(12): more than 0 fails the factorization
    std::int32_t memoryLargestRankMb;  // INFOG(21)
    std::int32_t memoryTotalMb;        // INFOG(22)
    std::int32_t workspaceRetries;     // factorizations repeated with more workspace
    std::int64_t factorEntries;        // INFOG(29), in entries
    double operations;                 // RINFOG(3)
    double analyzeSeconds;
    double factorSeconds;
    double solveSeconds;
    double refactorBestSeconds;
    double refactorMeanSeconds;
    char version[32];                  // MUMPS's version_number
};

// The structures hold no padding, so their bytes are their fields.
static_assert(sizeof(MumpsRequestHeader) == 32 && sizeof(MatrixSectionHeader) == 16, "padding in the request");
static_assert(sizeof(MumpsMessageHead) == 16 && sizeof(MumpsPhaseStarted) == 16 && sizeof(MumpsOutcome) == 128,
              "padding in the reply");

// Reads or writes exactly `bytes` bytes on a file descriptor, going on after
// interruptions and short transfers; false at end of file or on an error.
// Writing to a closed connection fails here only where SIGPIPE is ignored.
bool ReadExactly(int fd, void* data, std::size_t bytes);
bool WriteExactly(int fd, const void* data, std::size_t bytes);
