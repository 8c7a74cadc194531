// zevra-mumps-worker SOCKET: the MUMPS side of zevra-solve --engine mumps.
// zevra-solve starts it under mpirun and waits on SOCKET, a Unix socket of
// its own; rank 0 connects there, reads the request (MumpsWire.h), hands
// every rank its section of the matrix (MumpsScatter.h), MUMPS analyses,
// factors and solves on all of them, and rank 0 sends the reply back the
// same way. zevra-solve computes the residual itself. Rank 0 must run on
// zevra-solve's host, as mpirun places it by default; the other ranks may
// run anywhere.
//
// The socket, not mpirun's forwarding of standard input and output, carries
// the data: that forwarding has cut, repeated and crashed on large binary
// streams in releases of Open MPI, and this way MUMPS's and MPI's own
// messages cannot mix into the reply.
//
// A program of its own rather than zevra-solve started again under mpirun:
// zevra-solve then links neither MPI nor MUMPS and starts without them, and
// only the matrix that zevra-solve has read and checked reaches MUMPS, from
// any input it reads (a pipe as well as a file), with no rank reading files.

#include "MumpsScatter.h"
#include "MumpsSession.h"
#include "MumpsWire.h"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Rank 0's messages to zevra-solve; the other ranks say nothing. A reply
// that cannot be written means zevra-solve is gone: the run stops.
class Reply {
public:
    // `channel`: the connection to zevra-solve on rank 0, -1 elsewhere.
    explicit Reply(int channel) : channel_(channel) { Write(kReplyMagic, sizeof kReplyMagic); }

    void PhaseStarted(MumpsPhase phase, double estimatedOperations = 0.0)
    {
        const MumpsPhaseStarted started{phase, 0, estimatedOperations};
        Message(MumpsMessage::PhaseStarted, &started, sizeof started);
    }

    void Outcome(const MumpsOutcome& outcome, const std::vector<double>& solutions)
    {
        const bool solved = outcome.problem == WorkerProblem::None && outcome.failedPhase == MumpsPhase::None;
        Message(MumpsMessage::Outcome, &outcome, sizeof outcome);
        if (solved) {
            Write(solutions.data(), solutions.size() * sizeof(double));
        }
    }

private:
    void Message(MumpsMessage tag, const void* payload, std::size_t bytes)
    {
        const MumpsMessageHead head{tag, 0, static_cast<std::int64_t>(bytes)};
        Write(&head, sizeof head);
        Write(payload, bytes);
    }

    void Write(const void* data, std::size_t bytes)
    {
        if (channel_ >= 0 && !WriteExactly(channel_, data, bytes)) {
            MPI_Abort(MPI_COMM_WORLD, 1);
        }
    }

    int channel_;
};

void Keep(double& best, double seconds, bool first) { best = first ? seconds : std::min(best, seconds); }

// Analysis, factorization and solve, `repeats` times, then the timed
// refactorizations. On rank 0 `solutions` ends holding the solutions.
// Every rank takes the same path: the decisions read INFOG, which MUMPS
// gives every rank alike.
void RunPhases(MumpsSession& session, const WorkerRequest& request, Reply& reply, MumpsOutcome& outcome,
               std::vector<double>& solutions, bool host)
{
    const MumpsRequestHeader& h = request.header;
    auto fail = [&](MumpsPhase phase) {
        outcome.failedPhase = phase;
        outcome.info1 = session.Info(1);
        outcome.info2 = session.Info(2);
    };
    for (int repeat = 0; repeat < h.repeats; ++repeat) {
        const bool first = repeat == 0;
        reply.PhaseStarted(MumpsPhase::Analysis);
        Clock::time_point start = Clock::now();
        if (!session.Analyze()) {
            return fail(MumpsPhase::Analysis);
        }
        Keep(outcome.analyzeSeconds, SecondsSince(start), first);

        reply.PhaseStarted(MumpsPhase::Factorization, session.RealInfo(1));
        start = Clock::now();
        int retries = 0;
        const bool factored = session.Factorize(retries);
        outcome.workspaceRetries = std::max(outcome.workspaceRetries, retries);
        if (!factored) {
            return fail(MumpsPhase::Factorization);
        }
        Keep(outcome.factorSeconds, SecondsSince(start), first);
        outcome.negativePivots = session.Info(12);
        if (outcome.negativePivots > 0) {
            return fail(MumpsPhase::Factorization);  // LDL^T with negative pivots: not positive definite
        }

        reply.PhaseStarted(MumpsPhase::Solve);
        if (host) {
            solutions = request.rhs;
        }
        start = Clock::now();
        if (!session.Solve(host ? solutions.data() : nullptr, h.rhsCount)) {
            return fail(MumpsPhase::Solve);
        }
        Keep(outcome.solveSeconds, SecondsSince(start), first);
    }
    if (h.refactors > 0) {
        reply.PhaseStarted(MumpsPhase::Refactorization);
    }
    double total = 0.0;
    for (int k = 0; k < h.refactors; ++k) {
        const Clock::time_point start = Clock::now();
        int retries = 0;
        if (!session.Factorize(retries)) {
            return fail(MumpsPhase::Refactorization);
        }
        const double seconds = SecondsSince(start);
        Keep(outcome.refactorBestSeconds, seconds, k == 0);
        total += seconds;
    }
    outcome.refactorMeanSeconds = h.refactors > 0 ? total / h.refactors : 0.0;
}

// Rank 0: the connection to zevra-solve, which listens at `path`.
int Connect(const char* path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (std::strlen(path) >= sizeof address.sun_path || fd < 0) {
        return -1;
    }
    std::memcpy(address.sun_path, path, std::strlen(path) + 1);
    return connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? fd : -1;
}

int Serve(int rank, const char* socketPath)
{
    const bool host = rank == 0;
    const int channel = host ? Connect(socketPath) : -1;
    if (host && channel < 0) {
        char name[256] = "?";
        gethostname(name, sizeof name - 1);
        std::fprintf(stderr,
                     "zevra-mumps-worker: rank 0 on %s cannot reach zevra-solve at %s: rank 0 must run on "
                     "zevra-solve's host\n",
                     name, socketPath);
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
    Reply reply(channel);
    MumpsOutcome outcome{};
    std::vector<double> solutions;
    WorkerRequest request;
    int problemRank = 0;
    outcome.problem = ReceiveRequest(channel, request, problemRank);
    outcome.problemRank = problemRank;
    if (outcome.problem != WorkerProblem::None) {
        reply.Outcome(outcome, solutions);
        return 0;
    }

    MumpsSession session;
    if (!session.Started()) {
        outcome.failedPhase = MumpsPhase::Start;
        outcome.info1 = session.Info(1);
        outcome.info2 = session.Info(2);
        reply.Outcome(outcome, solutions);
        return 0;
    }
    session.SetMatrix(request.header.n, request.entries);
    if (request.header.givenOrdering == 1) {
        session.GivePivotOrder(host ? request.pivotPositions.data() : nullptr);
    }
    RunPhases(session, request, reply, outcome, solutions, host);
    outcome.orderingUsed = session.Info(7);
    outcome.factorEntries = session.EntryCount(29);
    outcome.operations = session.RealInfo(3);
    outcome.memoryLargestRankMb = session.Info(21);
    outcome.memoryTotalMb = session.Info(22);
    const char* version = session.Version();
    std::memcpy(outcome.version, version, strnlen(version, sizeof outcome.version - 1));  // ends in the zeros of {}
    reply.Outcome(outcome, solutions);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    if (argc != 2) {
        if (rank == 0) {
            std::fputs("usage: zevra-mumps-worker SOCKET (zevra-solve --engine mumps starts it under mpirun)\n",
                       stderr);
        }
        MPI_Finalize();
        return 1;
    }
    int status = 0;
    try {
        status = Serve(rank, argv[1]);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zevra-mumps-worker: rank %d: out of memory\n", rank);
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
    MPI_Finalize();
    return status;
}
