#pragma once

// The phases of Factorize timed one by one on the kernels themselves, as the
// drivers call them, and the numeric kernel the solver chooses (scheduled,
// or grouped list walk) checked bit for bit against the list-walk kernel on
// the same loaded values.

#include "KernelPolicy.h"
#include "Matrices.h"

struct PhaseProfile {
    double orderingSeconds = 0.0;   // adjacency and multiple minimum degree
    double symbolicSeconds = 0.0;   // compressed structure of L
    double scheduleSeconds = 0.0;   // counting and filling the update schedule (0 when none is kept)
    double numericSeconds = 0.0;    // value loading and the numeric kernel the solver chooses
    double referenceSeconds = 0.0;  // value loading and the list-walk kernel
    double operations = 0.0;        // sum over columns of (entries of the column, diagonal included)^2
    bool identical = false;         // factors of both kernels equal, memcmp
    long long scheduleBytes = 0;    // what the schedule holds (0 when the solver keeps none)
    long long peakBytesBefore = 0;  // most memory held at once during Factorize without a schedule
    long long peakBytesAfter = 0;   // ... and with it
    int listLength = 0;             // entries of the schedule's run list
};

// Best of `repeats` timings of each phase, with the kernels choice picks
// (the policy's, or the paths a benchmark forced).
PhaseProfile ProfilePhases(const BenchMatrix& a, int repeats, const KernelChoice& choice);
