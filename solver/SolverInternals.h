#pragma once

// The private state of a solver object, for the library's own tests, fuzzers
// and benchmarks. The public header carries no hook for it, and none of this
// is in the shared library: programs that need it link the solver's objects
// directly (target ZEVRASolverInternals).

#include "FactorStorage.h"
#include "KernelPolicy.h"
#include "ZevraMemoryManager.h"
#include "ZevraSparse.h"

struct ZevraSparseInternals {
    static ZevraMemoryManager* Manager(const ZevraSparse& s);
    static void SetManager(ZevraSparse& s, ZevraMemoryManager* m);
    static int Factorized(const ZevraSparse& s);
    // The factor storage the object's fields describe.
    static FactorStorage Storage(const ZevraSparse& s);
    // Forces the kernels the object chooses (KernelPolicy.h), for the
    // benchmarks: the solves and the numeric phase follow it from the next
    // call on, the choices of the analysis (schedule, backward order) from
    // the next analysis, and every later analysis keeps it. Objects that
    // share the analysis share the choice. An object that has no record yet
    // gets one in a group of its own, which its next analysis lets go. False,
    // with nothing changed, when the object has no manager or the group
    // cannot be had.
    static bool SetKernelChoice(ZevraSparse& s, const KernelChoice& choice);
};
