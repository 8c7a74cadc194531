#include "PatternFingerprint.h"

namespace {

// One step of a multiplicative hash (the 64-bit FNV prime), fed one value.
inline std::uint64_t Mix(std::uint64_t hash, std::uint64_t value)
{
    return (hash ^ value) * 0x100000001b3ULL;
}

// A final avalanche, so that every input bit reaches every output bit.
inline std::uint64_t Finish(std::uint64_t hash)
{
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

}  // namespace

// The rows of each column are fed to four hashes in turn, whose chains of
// multiplications then overlap; the column pointers and n go to the first.
PatternSummary SummarizePattern(int n, const int* colptr, const int* rowind)
{
    PatternSummary summary;
    std::uint64_t lane[4] = {0xcbf29ce484222325ULL, 0x9e3779b97f4a7c15ULL, 0xc2b2ae3d27d4eb4fULL,
                             0x165667b19e3779f9ULL};
    lane[0] = Mix(lane[0], static_cast<std::uint32_t>(n));
    for (int j = 1; j <= n; ++j) {
        const int begin = colptr[j - 1];
        const int diagonalEntry = colptr[j] - 1;
        lane[0] = Mix(lane[0], static_cast<std::uint32_t>(colptr[j]));
        for (int p = begin; p < diagonalEntry; ++p) {
            const int row = rowind[p];
            lane[p & 3] = Mix(lane[p & 3], static_cast<std::uint32_t>(row));
            summary.entriesBelow += row > j ? 1 : 0;
        }
    }
    std::uint64_t hash = lane[0];
    for (int k = 1; k < 4; ++k) {
        hash = Mix(Finish(hash), lane[k]);
    }
    summary.fingerprint = Finish(hash);
    return summary;
}
