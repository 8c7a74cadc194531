#pragma once

// The private state of a solver object, for the library's own tests, fuzzers
// and benchmarks. The public header carries no hook for it, and none of this
// is in the shared library: programs that need it link the solver's objects
// directly (target ZEVRASolverInternals).

#include "FactorStorage.h"
#include "ZevraMemoryManager.h"
#include "ZevraSparse.h"

struct ZevraSparseInternals {
    static ZevraMemoryManager* Manager(const ZevraSparse& s);
    static void SetManager(ZevraSparse& s, ZevraMemoryManager* m);
    static int Factorized(const ZevraSparse& s);
    // The factor storage the object's fields describe.
    static FactorStorage Storage(const ZevraSparse& s);
};
