#pragma once

// Reaches the private state of a solver object, for the tests and the fuzzer.
// The public header carries no hook for it (see Inspector.cpp).

#include "FactorStorage.h"
#include "ZevraMemoryManager.h"
#include "ZevraSparse.h"

struct ZevraSparseInspector {
    static ZevraMemoryManager* Manager(const ZevraSparse& s);
    static void SetManager(ZevraSparse& s, ZevraMemoryManager* m);
    static int Factorized(const ZevraSparse& s);
    static FactorStorage Storage(const ZevraSparse& s);
    // Whether the analysis keeps its pattern's slots for Refactorize.
    static bool KeepsEntrySlots(const ZevraSparse& s);
    // Whether the analysis keeps an order for the solves' backward pass.
    static bool KeepsBackwardOrder(const ZevraSparse& s);
    // Whether the analysis keeps an update schedule for the numeric phase.
    static bool KeepsSchedule(const ZevraSparse& s);
};
