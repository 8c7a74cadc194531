// zevra-solve built without MUMPS or MPI: --engine mumps is refused.

#include "SolveStatus.h"
#include "SolveWithMumps.h"

bool MumpsAvailable() { return false; }

// Refuses whatever the options say: the reason goes to stderr and the usage status is returned.
int CheckMumpsEngine(const SolveOptions&)
{
    std::fputs("zevra-solve: --engine mumps: this zevra-solve was built without MUMPS and MPI "
               "(libmumps-dev, libopenmpi-dev, openmpi-bin)\n",
               stderr);
    return static_cast<int>(SolveExit::Usage);
}

// Gives the same refusal if called without the check; the report and solutions stay untouched.
int SolveWithMumps(const SolveOptions& options, MatrixMarketMatrix&, const DenseColumns&, std::vector<int>,
                   std::FILE*, SolveReport&, DenseColumns&)
{
    return CheckMumpsEngine(options);
}
