#pragma once

// The copies between the caller's vectors and the solves' scratch strips,
// which also carry the permutation: GatherStrip applies P (caller's order to
// the factor's), ScatterStrip applies P^T.

// A strip of StripRequestsFrom doubles or more (a block of 8 vectors of a
// million entries is 64 MB) no longer fits the cache: the gather then reads
// the caller's vectors in order, one stream each, and writes each row of the
// strip whole through invPerm, and both it and the scatter request the row
// StripRowsAhead entries ahead, which the hardware cannot guess (gather
// 12.8 -> 5 ms, scatter 12.9 -> 5 ms there). A smaller strip is filled row
// after row through perm, which is faster while everything stays in cache.
constexpr int StripRowsAhead = 64;
constexpr long long StripRequestsFrom = 1 << 18;

// Entry perm(i) of each source vector into row i of the strip, its vectors
// side by side, width wide. Inline, as is ScatterStrip, so that Solve's width
// of 1 is known where they copy.
inline void GatherStrip(int n, int width, const int* perm, const int* invPerm, const double* const* source,
                        double* strip)
{
    if (static_cast<long long>(n) * width < StripRequestsFrom) {
        for (int i = 0; i < n; ++i) {
            double* const entry = strip + static_cast<long long>(i) * width;
            const int old = perm[i] - 1;
            for (int r = 0; r < width; ++r) {
                entry[r] = source[r][old];
            }
        }
        return;
    }
    auto copy = [=](int old) {
        double* const entry = strip + static_cast<long long>(invPerm[old] - 1) * width;
        for (int r = 0; r < width; ++r) {
            entry[r] = source[r][old];
        }
    };
    int old = 0;
    for (; old + StripRowsAhead < n; ++old) {
        __builtin_prefetch(strip + static_cast<long long>(invPerm[old + StripRowsAhead] - 1) * width, 1);
        copy(old);
    }
    for (; old < n; ++old) {
        copy(old);
    }
}

// The inverse of GatherStrip: row invPerm(i) of the strip into entry i of
// each target vector, the targets written in order.
inline void ScatterStrip(int n, int width, const int* invPerm, const double* strip, double* const* target)
{
    auto copy = [=](int i) {
        const double* const entry = strip + static_cast<long long>(invPerm[i] - 1) * width;
        for (int r = 0; r < width; ++r) {
            target[r][i] = entry[r];
        }
    };
    int i = 0;
    if (static_cast<long long>(n) * width >= StripRequestsFrom) {
        for (; i + StripRowsAhead < n; ++i) {
            __builtin_prefetch(strip + static_cast<long long>(invPerm[i + StripRowsAhead] - 1) * width);
            copy(i);
        }
    }
    for (; i < n; ++i) {
        copy(i);
    }
}
