#pragma once

#include <cstdint>

// What Refactorize needs to know of a pattern (0-based colptr, 1-based rows,
// as the input check accepts) before it loads values into the structure.
struct PatternSummary {
    std::uint64_t fingerprint = 0;  // a 64-bit hash of n, colptr and rowind
    int entriesBelow = 0;           // entries with a row greater than their column
};

// One pass over the pattern. Equal patterns give equal fingerprints; two
// different ones the same only by a collision of the 64-bit hash.
PatternSummary SummarizePattern(int n, const int* colptr, const int* rowind);
