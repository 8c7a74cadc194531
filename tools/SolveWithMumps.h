#pragma once

// zevra-solve --engine mumps: the system read by zevra-solve solved by
// MUMPS over MPI (MumpsEngine.h) instead of the library, with the figures
// of MUMPS in the same report. Built only with MUMPS and MPI; otherwise
// MumpsMissing.cpp refuses the engine.

#include "MatrixMarket.h"
#include "SolveOptions.h"
#include "SolveReport.h"

#include <cstdio>
#include <vector>

// Whether this zevra-solve was built with MUMPS and MPI.
bool MumpsAvailable();

// Whether --engine mumps can run here: built with it, zevra-mumps-worker
// found beside zevra-solve (or where it is installed), mpirun in place.
// Returns 0, or an exit status once one line on stderr has said why not.
int CheckMumpsEngine(const SolveOptions& options);

// Solves every column of b with MUMPS on options.ranks ranks, ordered by
// `ordering` (new to old), by MUMPS itself for --ordering mumps, or by the
// library's minimum degree for mmd; fills the structure and the times of
// the report and, in x, the solutions. Progress lines go to `progress`
// (null: none). Returns 0, or an exit status once one line on stderr has
// said what failed.
int SolveWithMumps(const SolveOptions& options, MatrixMarketMatrix& a, const DenseColumns& b,
                   std::vector<int> ordering, std::FILE* progress, SolveReport& report, DenseColumns& x);
