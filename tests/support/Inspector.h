#pragma once

// Reaches the private state of a solver object, for the tests and the fuzzer:
// the library's internal hook (SolverInternals.h) and what the tests ask of
// the record beyond it.

#include "SolverInternals.h"

struct ZevraSparseInspector : ZevraSparseInternals {
    // Whether the analysis keeps its pattern's slots for Refactorize.
    static bool KeepsEntrySlots(const ZevraSparse& s);
    // Whether the analysis keeps an order for the solves' backward pass.
    static bool KeepsBackwardOrder(const ZevraSparse& s);
    // Whether the analysis recorded an update schedule.
    static bool KeepsSchedule(const ZevraSparse& s);
};
