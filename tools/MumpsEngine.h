#pragma once

// Solving with MUMPS over MPI from a program that links neither: the
// matrix, right-hand sides and ordering go to zevra-mumps-worker, started
// as `mpirun [arguments] -n RANKS WORKER`, and the solutions and MUMPS's
// figures come back (MumpsWire.h). Used by zevra-solve --engine mumps, its
// tests and the benchmark that compares MUMPS with the library.

#include "MatrixMarket.h"
#include "MumpsWire.h"

#include <string>
#include <vector>

struct MumpsJob {
    std::string mpirun;                      // path of mpirun (or mpiexec)
    std::vector<std::string> mpirunOptions;  // put before -n, e.g. --oversubscribe
    std::string worker;                      // path of zevra-mumps-worker
    int ranks = 1;
    int repeats = 1;    // analysis, factorization and solve, best times kept
    int refactors = 0;  // further factorizations, timed
};

// Told as each phase of MUMPS begins, for progress lines.
class MumpsPhaseWatcher {
public:
    virtual void PhaseStarted(MumpsPhase phase, double estimatedOperations) = 0;

protected:
    ~MumpsPhaseWatcher() = default;
};

struct MumpsRun {
    MumpsOutcome outcome{};  // what the worker found; valid when RunMumps returns true
    DenseColumns x;          // the solutions, when every phase succeeded
    double seconds = 0.0;    // from starting mpirun to the end of the reply
};

// The mpirun found when this program was built.
std::string BuiltMpirun();

// The job on the matrix `a` (upper triangle) with the right-hand sides `b`
// and the ordering (new to old, 1-based; empty: MUMPS chooses). False, with
// one line in `failure`, when no outcome came back: mpirun or the worker
// could not run, or the reply was not understood.
bool RunMumps(const MumpsJob& job, const MatrixMarketMatrix& a, const DenseColumns& b,
              const std::vector<int>& ordering, MumpsPhaseWatcher* watcher, MumpsRun& run, std::string& failure);

// Whether the run solved the system: the worker found no problem, MUMPS
// failed in no phase and met no negative pivot.
bool MumpsSolved(const MumpsOutcome& outcome);
// The ordering MUMPS used, from INFOG(7): "AMD", "PORD", "given", ...
const char* MumpsOrderingName(int orderingUsed);
