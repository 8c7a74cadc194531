#pragma once

// The request of zevra-solve (MumpsWire.h) taken in by zevra-mumps-worker:
// rank 0 reads it from its standard input and hands every other rank its
// own section of the matrix, so that no rank holds more than its own share
// and, on rank 0, one other at a time. Every check of the request is made
// here: a malformed one is refused whole, never read past its arrays.

#include "MumpsSession.h"
#include "MumpsWire.h"

#include <vector>

struct WorkerRequest {
    MumpsRequestHeader header{};   // the same on every rank
    LocalEntries entries;          // this rank's section, 1-based rows and columns
    std::vector<MUMPS_INT> pivotPositions;  // rank 0, a given ordering: old to new; else empty
    std::vector<double> rhs;       // rank 0: the right-hand sides by columns
};

// Collective. Fills `request` on every rank and returns WorkerProblem::None,
// or the same problem on every rank with the rank it concerns.
WorkerProblem ReceiveRequest(int inputFd, WorkerRequest& request, int& problemRank);
