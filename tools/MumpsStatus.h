#pragma once

// What zevra-solve makes of a MUMPS run that did not solve: the exit status
// (the same as for the library's result of the same kind) and one line
// naming MUMPS's reason, its INFOG codes included.

#include "MumpsWire.h"
#include "SolveStatus.h"

#include <string>

SolveExit ExitForMumps(const MumpsOutcome& outcome);
std::string DescribeMumpsFailure(const MumpsOutcome& outcome, int ranks);
