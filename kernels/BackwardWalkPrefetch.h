#pragma once

// A hint for the kernels that visit the columns of L from the last to the
// first, an order the hardware's stream prefetchers do not follow: while a
// column is worked, the values PrefetchDistance doubles before it are
// requested from memory, as SolveFactored does.

constexpr int BackwardWalkPrefetchDistance = 512;
constexpr int DoublesPerCacheLine = 8;

// Asks for the cache lines of the values of a column that starts at element
// first (0-based) and holds length entries, moved the distance towards the
// start of values and clipped there. Nothing is read or written. (Written
// on plain arguments: with the bounds read from a FactorStorage in the loop,
// g++ dropped the requests.)
inline void RequestValuesBelow(const double* values, int first, int length)
{
    const long lowest = static_cast<long>(first) - BackwardWalkPrefetchDistance;
    for (long element = lowest + length; element >= lowest && element >= 0; element -= DoublesPerCacheLine) {
        __builtin_prefetch(values + element);
    }
}
