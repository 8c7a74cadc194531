#pragma once

// The command line of zevra-solve:
//   zevra-solve MATRIX.mtx|- [--rhs B.mtx|-] [--out X.mtx] [--nrhs K] [--repeat R]
//               [--ordering mmd|natural|nd|auto|metis|FILE] [--refactor R]
//               [--inverse-diagonal D.mtx]
//               [--max-bytes N] [--quiet | --json] [--version] [--help]
//               [--engine zevra|mumps] [--ranks N] [--mpirun-options WORDS]

#include <string>

struct SolveOptions {
    std::string matrixPath;  // "-": standard input
    std::string rhsPath;     // empty: b = A*1; "-": standard input
    std::string outPath;     // empty: the solution is not written
    std::string inverseDiagonalPath;  // --inverse-diagonal: where diag(A^-1) goes; empty: not computed
    std::string ordering = "mmd";  // a method's name, or the file of a permutation; "mumps": MUMPS's own
    int rhsCount = 0;        // --nrhs; 0 when not given
    int repeats = 1;         // --repeat
    int refactors = 0;       // --refactor: timed Refactorize calls after the first factorization
    long long maxBytes = 64LL << 30;  // --max-bytes: the most read of one input
    bool quiet = false;      // --quiet: nothing on stdout, only errors on stderr
    bool json = false;       // --json: the report as one JSON object
    bool version = false;    // --version: print the versions and stop
    bool help = false;       // --help or -h: print the usage and stop
    std::string engine = "zevra";  // --engine: the library (zevra) or MUMPS over MPI (mumps)
    int ranks = 1;           // --ranks: MPI ranks of --engine mumps
    std::string mpirunOptions;  // --mpirun-options: words put before mpirun's -n, split at blanks
};

// Fills `options` from argv[1..argc-1]. Returns false, with one line in
// `error`, for an unknown option, a missing or repeated value, a count that
// is not a positive integer, not exactly one matrix file, standard input
// named twice, or --quiet with --json; --ranks, --mpirun-options and
// --ordering mumps need --engine mumps, which orders with mumps unless told.
bool ParseSolveOptions(int argc, const char* const* argv, SolveOptions& options, std::string& error);

// True, with one line in `error`, when --out or --inverse-diagonal names the
// matrix file or the right-hand-side file (the same file under any name), or
// both name one file.
bool OutputWouldOverwriteInput(const SolveOptions& options, std::string& error);

// The names of --ordering that are methods rather than files.
bool IsOrderingMethod(const std::string& ordering);

// The text of --help: usage, options, the report and the exit statuses.
const char* SolveUsage();
