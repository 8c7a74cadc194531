#pragma once

// The command line of zevra-solve:
//   zevra-solve MATRIX.mtx [--rhs B.mtx] [--out X.mtx] [--nrhs K] [--repeat R]

#include <string>

struct SolveOptions {
    std::string matrixPath;
    std::string rhsPath;   // empty: b = A*1
    std::string outPath;   // empty: the solution is not written
    int rhsCount = 0;      // --nrhs; 0 when not given
    int repeats = 1;       // --repeat
    bool help = false;     // --help or -h: print the usage and stop
};

// Fills `options` from argv[1..argc-1]. Returns false, with one line in
// `error`, for an unknown option, a missing or repeated value, a count that
// is not a positive integer, or not exactly one matrix file.
bool ParseSolveOptions(int argc, const char* const* argv, SolveOptions& options, std::string& error);

// The text of --help: usage, options, the report and the exit statuses.
const char* SolveUsage();
