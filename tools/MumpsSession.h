#pragma once

// One MUMPS instance (double real, symmetric positive definite, SYM = 1)
// on every rank of MPI_COMM_WORLD, for zevra-mumps-worker. Every call here
// is collective: all ranks make it, in the same order. The matrix is given
// distributed and assembled (ICNTL(18) = 3): each rank passes its own
// entries of the upper triangle. Right-hand sides and solutions live on
// rank 0 (ICNTL(20) = ICNTL(21) = 0). MUMPS prints nothing: rank 0's
// standard output carries the reply to zevra-solve.

#include <dmumps_c.h>

#include <vector>

// A rank's entries of the upper triangle, 1-based, and their values.
struct LocalEntries {
    std::vector<MUMPS_INT> rows;
    std::vector<MUMPS_INT> columns;
    std::vector<double> values;
};

class MumpsSession {
public:
    MumpsSession();   // JOB = -1 on MPI_COMM_WORLD, host working too (PAR = 1)
    ~MumpsSession();  // JOB = -2
    MumpsSession(const MumpsSession&) = delete;
    MumpsSession& operator=(const MumpsSession&) = delete;

    // Whether JOB = -1 succeeded; no other call may follow when it did not.
    bool Started() const { return started_; }

    // The matrix of order n; `entries` must outlive the session's phases.
    void SetMatrix(int n, LocalEntries& entries);
    // The pivot order is given: on rank 0 positions[i - 1] is where unknown
    // i comes in it (old to new, 1-based); other ranks pass null. Without
    // this call MUMPS chooses (ICNTL(7) = 7).
    void GivePivotOrder(MUMPS_INT* positions);

    // JOB = 1, 2, 3. Each returns INFOG(1) >= 0. Factorize repeats itself,
    // up to four times, with twice the workspace (ICNTL(14)) when MUMPS
    // found the workspace of its estimate too small; `retries` counts them.
    // Solve takes, on rank 0, the right-hand sides by columns (n rows) and
    // leaves the solutions in their place; other ranks pass null.
    bool Analyze();
    bool Factorize(int& retries);
    bool Solve(double* rhs, int count);

    int Info(int k) const { return instance_.infog[k - 1]; }     // INFOG(k)
    double RealInfo(int k) const { return instance_.rinfog[k - 1]; }  // RINFOG(k)
    // INFOG(k) that counts entries: negative values are millions of them.
    long long EntryCount(int k) const;
    const char* Version() const { return instance_.version_number; }

private:
    MUMPS_INT& Control(int k) { return instance_.icntl[k - 1]; }  // ICNTL(k)
    bool Run(int job);

    DMUMPS_STRUC_C instance_{};
    bool started_ = false;
};
