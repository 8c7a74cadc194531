#pragma once

// The --force option of the benchmarks: paths of the solver's kernels named
// on the command line and forced through the solver's internal hook, so that
// every figure about a path can be measured against the policy's choice
// (KernelPolicy.h) in one run of the same program.

#include "KernelPolicy.h"

#include <string>

// The names --force takes, one line each with what it forces.
const char* ForcedPathsHelp();

// Adds the comma-separated paths of list to choice. False, with the first
// unknown name in unknown, when a name is not one of ForcedPathsHelp's.
bool AddForcedPaths(const std::string& list, KernelChoice& choice, std::string& unknown);

// The forced paths in choice, as --force would name them ("policy" when none).
std::string DescribeForcedPaths(const KernelChoice& choice);
