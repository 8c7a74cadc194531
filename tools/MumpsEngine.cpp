/*
 * Runs a MUMPS job in a separate mpirun process and talks to its worker over one socket. RunMumps
 * opens the socket, starts mpirun with the socket's path as the last argument, accepts the
 * connection, writes the request, then reads the reply and waits for mpirun to end. The request
 * holds the matrix cut into one block of columns per rank, then the ordering if one is given, then
 * the right-hand sides, in the order ReceiveRequest reads them. A reply with a failed outcome
 * still counts as a reply, so callers must test MumpsSolved before they use the solutions.
 */
#include "MumpsEngine.h"

#include "ChildProcess.h"
#include "PrivateSocket.h"

#include <chrono>
#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The first column of every rank's section, and n at the end: sections of
// whole columns holding about the same number of entries.
std::vector<int> SectionColumns(const MatrixMarketMatrix& a, int ranks)
{
    // Filling with n sets the end of the last section. With colptr {0, 1, 3, 6, 10} and two ranks
    // the share of rank 1 is 5, the scan stops at column 3, and the result is {0, 3, 4}: sections
    // of 6 and 4 entries. The column never moves back, so sections may be empty but never overlap.
    std::vector<int> first(static_cast<std::size_t>(ranks) + 1, a.n);
    first[0] = 0;
    int column = 0;
    for (int rank = 1; rank < ranks; ++rank) {
        // The product is taken in long long because entries times rank can exceed an int before
        // the division.
        const long long share = static_cast<long long>(a.Nonzeros()) * rank / ranks;
        while (column < a.n && a.colptr[column] < share) {
            ++column;
        }
        first[rank] = column;
    }
    return first;
}

// This program's environment for mpirun, with one thread for each rank's
// BLAS and OpenMP unless OMP_NUM_THREADS or OPENBLAS_NUM_THREADS says
// otherwise: ranks are meant to take a core each, and BLAS threads of their
// own on every core would oversubscribe the machine.
std::vector<std::string> RankEnvironment()
{
    std::vector<std::string> environment;
    bool threadsSet = false;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
        for (const char* name : {"OMP_NUM_THREADS=", "OPENBLAS_NUM_THREADS="}) {
            // The name is compared with its "=", at position 0 only, so a longer variable name
            // that merely begins the same does not count.
            threadsSet = threadsSet || environment.back().rfind(name, 0) == 0;
        }
    }
    // Either variable alone suppresses both defaults, which leaves the user's one setting in
    // charge.
    if (!threadsSet) {
        environment.insert(environment.end(), {"OMP_NUM_THREADS=1", "OPENBLAS_NUM_THREADS=1"});
    }
    return environment;
}

// While it lives, a worker that stops reading shows as a failed write, not
// as the end of this program; SIGPIPE's handling is restored after.
class IgnoredBrokenPipes {
public:
    IgnoredBrokenPipes() : previous_(std::signal(SIGPIPE, SIG_IGN)) {}
    ~IgnoredBrokenPipes() { std::signal(SIGPIPE, previous_); }
    IgnoredBrokenPipes(const IgnoredBrokenPipes&) = delete;
    IgnoredBrokenPipes& operator=(const IgnoredBrokenPipes&) = delete;

private:
    void (*previous_)(int);
};

template <typename T>
bool WriteArray(int fd, const T* data, std::size_t count)
{
    return WriteExactly(fd, data, count * sizeof(T));
}

// Sends the magic, the header, each rank's section, the optional ordering and the right-hand
// sides. False means a write failed and the worker has only part of the request.
bool WriteRequest(int fd, const MumpsJob& job, const MatrixMarketMatrix& a, const DenseColumns& b,
                  const std::vector<int>& ordering)
{
    MumpsRequestHeader header{};
    header.n = a.n;
    header.ranks = job.ranks;
    header.nonzeros = a.Nonzeros();
    header.rhsCount = b.columns;
    header.repeats = job.repeats;
    header.refactors = job.refactors;
    header.givenOrdering = ordering.empty() ? 0 : 1;
    if (!WriteArray(fd, kRequestMagic, sizeof kRequestMagic) || !WriteArray(fd, &header, 1)) {
        return false;
    }
    const std::vector<int> first = SectionColumns(a, job.ranks);
    std::vector<std::int32_t> starts;
    for (int rank = 0; rank < job.ranks; ++rank) {
        const int begin = first[rank];
        const int end = first[rank + 1];
        const int offset = a.colptr[begin];
        const MatrixSectionHeader section{begin, end - begin, a.colptr[end] - offset};
        // One start more than there are columns, so an empty section still sends a single 0.
        starts.resize(static_cast<std::size_t>(end - begin) + 1);
        for (int c = begin; c <= end; ++c) {
            // Starts are rebased to the section, as ReadSection refuses any that do not run from 0
            // to the section's entry count. A section of column 3 alone, with colptr 6 and 10
            // around it, sends {0, 4}.
            starts[c - begin] = a.colptr[c] - offset;
        }
        if (!WriteArray(fd, &section, 1) || !WriteArray(fd, starts.data(), starts.size()) ||
            !WriteArray(fd, a.rowind.data() + offset, static_cast<std::size_t>(section.entries)) ||
            !WriteArray(fd, a.values.data() + offset, static_cast<std::size_t>(section.entries))) {
            return false;
        }
    }
    return (ordering.empty() || WriteArray(fd, ordering.data(), ordering.size())) &&
           WriteArray(fd, b.values.data(), b.values.size());
}

// Reads the reply up to its outcome and the solutions that follow it.
bool ReadReply(int fd, const MatrixMarketMatrix& a, int rhsCount, MumpsPhaseWatcher* watcher, MumpsRun& run,
               std::string& failure)
{
    char magic[sizeof kReplyMagic];
    if (!ReadExactly(fd, magic, sizeof magic) || std::memcmp(magic, kReplyMagic, sizeof magic) != 0) {
        failure = "no reply from the MUMPS worker";
        return false;
    }
    for (;;) {
        MumpsMessageHead head{};
        if (!ReadExactly(fd, &head, sizeof head)) {
            failure = "the MUMPS worker stopped before its outcome";
            return false;
        }
        // Tag and size must both match before the body is read into a fixed struct; otherwise the
        // stream position could no longer be trusted.
        if (head.tag == MumpsMessage::PhaseStarted && head.bytes == sizeof(MumpsPhaseStarted)) {
            MumpsPhaseStarted started{};
            if (!ReadExactly(fd, &started, sizeof started)) {
                failure = "the MUMPS worker stopped before its outcome";
                return false;
            }
            if (watcher != nullptr) {
                watcher->PhaseStarted(started.phase, started.estimatedOperations);
            }
        } else if (head.tag == MumpsMessage::Outcome && head.bytes == sizeof(MumpsOutcome)) {
            // Only the head has been consumed here; the outcome's body is read after the loop.
            break;
        } else {
            failure = "the MUMPS worker's reply is not understood";
            return false;
        }
    }
    if (!ReadExactly(fd, &run.outcome, sizeof run.outcome)) {
        failure = "the MUMPS worker stopped in its outcome";
        return false;
    }
    // The version came over the socket, so it is terminated here before it is used as a C string.
    run.outcome.version[sizeof run.outcome.version - 1] = '\0';
    // True without solutions: the outcome arrived, but it reports a failure, and no solutions are
    // read after it.
    if (!MumpsSolved(run.outcome)) {
        return true;
    }
    run.x.rows = a.n;
    run.x.columns = rhsCount;
    run.x.values.resize(static_cast<std::size_t>(a.n) * rhsCount);
    if (!ReadExactly(fd, run.x.values.data(), run.x.values.size() * sizeof(double))) {
        failure = "the MUMPS worker stopped before the end of the solutions";
        return false;
    }
    return true;
}

}  // namespace

std::string BuiltMpirun() { return ZEVRA_MPIRUN; }

bool RunMumps(const MumpsJob& job, const MatrixMarketMatrix& a, const DenseColumns& b,
              const std::vector<int>& ordering, MumpsPhaseWatcher* watcher, MumpsRun& run, std::string& failure)
{
    const Clock::time_point start = Clock::now();
    PrivateSocket channel;
    if (!channel.Open(failure)) {
        return false;
    }
    std::vector<std::string> command = {job.mpirun};
    command.insert(command.end(), job.mpirunOptions.begin(), job.mpirunOptions.end());
    command.insert(command.end(), {"-n", std::to_string(job.ranks), job.worker, channel.Path()});
    const std::string where = job.mpirun + " -n " + std::to_string(job.ranks) + ": ";
    const IgnoredBrokenPipes ignored;
    ChildProcess mpirun;
    if (!mpirun.Start(command, RankEnvironment(), failure)) {
        return false;
    }
    const int connection = channel.Accept(mpirun, failure);
    bool replied = false;
    if (connection >= 0) {
        // The worker reads the whole request before it writes more than a
        // few bytes, so writing it all first and then reading cannot
        // deadlock. A request cut short still leaves its outcome to read.
        const bool sent = WriteRequest(connection, job, a, b, ordering);
        replied = ReadReply(connection, a, b.columns, watcher, run, failure);
        // When both directions failed, the write error replaces ReadReply's message, since the
        // missing reply merely follows from it.
        if (!replied && !sent) {
            failure = "the MUMPS worker stopped reading its input";
        }
        if (!replied) {
            shutdown(connection, SHUT_RDWR);  // a worker still writing stops, and mpirun ends
        }
    }
    const int status = mpirun.Wait();
    // The time runs from before the socket is opened until mpirun has ended, so it includes the
    // start and exit of the ranks.
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (replied) {
        return true;
    }
    // Mpirun's status only adds to the message; once a whole reply was read, it does not change
    // the result.
    failure = where + failure + (status > 0 ? " (mpirun ended with status " + std::to_string(status) +
                                                  "; its messages are above)"
                                            : "");
    return false;
}

// ReadReply uses this test to decide whether solutions follow the outcome, so the worker has to
// send them under the same condition.
bool MumpsSolved(const MumpsOutcome& outcome)
{
    return outcome.problem == WorkerProblem::None && outcome.failedPhase == MumpsPhase::None;
}

const char* MumpsOrderingName(int orderingUsed)
{
    switch (orderingUsed) {
    case 0:
        return "AMD";
    case 1:
        return "given";
    case 2:
        return "AMF";
    case 3:
        return "SCOTCH";
    case 4:
        return "PORD";
    case 5:
        return "METIS";
    case 6:
        return "QAMD";
    default:
        return "unknown";
    }
}
