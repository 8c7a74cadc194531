#include "MumpsSession.h"

#include <mpi.h>

namespace {

// The values of INFOG(1) with which MUMPS asks for more workspace
// (ICNTL(14)): integer (-8) and real (-9) work arrays, send (-17) and
// receive (-20) buffers.
bool WorkspaceTooSmall(int info)
{
    return info == -8 || info == -9 || info == -17 || info == -20;
}

}  // namespace

MumpsSession::MumpsSession()
{
    instance_.comm_fortran = static_cast<MUMPS_INT>(MPI_Comm_c2f(MPI_COMM_WORLD));
    instance_.par = 1;
    instance_.sym = 1;
    started_ = Run(-1);
    if (!started_) {
        return;
    }
    Control(1) = -1;  // error messages,
    Control(2) = -1;  // warnings,
    Control(3) = -1;  // statistics: none
    Control(4) = 0;
    Control(5) = 0;   // assembled entries,
    Control(18) = 3;  // distributed over the ranks
    Control(20) = 0;  // dense right-hand sides on the host,
    Control(21) = 0;  // solutions there too
    Control(7) = 7;   // the ordering MUMPS chooses, unless one is given
}

MumpsSession::~MumpsSession()
{
    if (started_) {
        Run(-2);
    }
}

void MumpsSession::SetMatrix(int n, LocalEntries& entries)
{
    instance_.n = n;
    instance_.nnz_loc = static_cast<MUMPS_INT8>(entries.values.size());
    instance_.irn_loc = entries.rows.data();
    instance_.jcn_loc = entries.columns.data();
    instance_.a_loc = entries.values.data();
}

void MumpsSession::GivePivotOrder(MUMPS_INT* positions)
{
    instance_.perm_in = positions;
    Control(7) = 1;
    Control(28) = 1;  // a given ordering needs the sequential analysis
}

bool MumpsSession::Analyze() { return Run(1); }

bool MumpsSession::Factorize(int& retries)
{
    retries = 0;
    while (!Run(2) && WorkspaceTooSmall(Info(1)) && retries < 4) {
        Control(14) = 2 * (Control(14) > 0 ? Control(14) : 20);
        ++retries;
    }
    return Info(1) >= 0;
}

bool MumpsSession::Solve(double* rhs, int count)
{
    instance_.rhs = rhs;
    instance_.nrhs = count;
    instance_.lrhs = instance_.n;
    return Run(3);
}

long long MumpsSession::EntryCount(int k) const
{
    const long long count = Info(k);
    return count >= 0 ? count : -count * 1000000;
}

bool MumpsSession::Run(int job)
{
    instance_.job = job;
    dmumps_c(&instance_);
    return instance_.infog[0] >= 0;
}
