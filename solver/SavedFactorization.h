#pragma once

#include <cstdint>
#include <cstring>

// The bytes of a saved factorization (ZevraSparse::Serialize), format 1.
// Every number is little-endian, whatever the machine; integers are 32-bit
// signed unless said otherwise, values IEEE 754 doubles, and the arrays
// follow one another without padding:
//
//   offset  bytes  field
//        0      8  magic "ZEVRAFAC"
//        8      4  format version, 1
//       12      4  factor kind: 0 Cholesky, P A P^T = L L^T
//       16      4  flags: bit 0 the factor's values are present (the object
//                  was factorized), bit 1 the analysed pattern is present;
//                  every other bit 0
//       20      4  n, the order
//       24      4  factorNonzeros, the off-diagonal entries of L
//       28      4  subscriptCount, the compressed row subscripts
//       32      4  keptEntries, the entries of the analysed pattern (0
//                  without flag bit 1)
//       36      4  0, reserved
//       40      8  total bytes, this header and the checksum included
//       48         perm: n entries, new to old, 1-based
//                  subscriptStart: n + 1, columnStart: n + 1, then
//                  subscripts: subscriptCount (the storage of FactorStorage.h)
//                  with flag bit 1: the analysed pattern as Analyze was
//                  given it, n + 1 column pointers (0-based) and keptEntries
//                  rows (1-based)
//                  with flag bit 0: diagonal, n doubles, then factorValues,
//                  factorNonzeros doubles
//   total-8     8  checksum of every byte before it: 64-bit FNV-1a taken
//                  over 64-bit words instead of bytes, hash = (hash ^ word)
//                  * 0x100000001b3 from 0xcbf29ce484222325, each word eight
//                  bytes read little-endian, the last one padded with zero
//                  bytes (a change of any one word always changes it)
//
// What the analysis derives from these (the update schedule, the backward
// order of the solves, the slots of the analysed pattern's entries) is not
// saved: Deserialize makes it again from the saved structure with the steps
// of Analyze, which also checks that it fits, and the factor solves and
// refactorizes with the same bits either way. A later format that adds a
// field takes a new version number (or a flag bit); a factorization of
// another kind (LDL^T) takes its own factor kind.

namespace saved {

constexpr char Magic[8] = {'Z', 'E', 'V', 'R', 'A', 'F', 'A', 'C'};
constexpr std::uint32_t FormatVersion = 1;
constexpr std::uint32_t CholeskyKind = 0;
constexpr std::uint32_t HasFactorValues = 1u << 0;
constexpr std::uint32_t HasAnalysedPattern = 1u << 1;
constexpr std::uint32_t KnownFlags = HasFactorValues | HasAnalysedPattern;
constexpr long long HeaderBytes = 48;
constexpr long long ChecksumBytes = 8;

// The sizes a header announces, and the bytes they take in all.
struct Sizes {
    std::uint32_t flags = 0;
    int n = 0;
    int factorNonzeros = 0;
    int subscriptCount = 0;
    int keptEntries = 0;

    long long TotalBytes() const
    {
        const long long ints = n + 2 * (n + 1LL) + subscriptCount +
                               ((flags & HasAnalysedPattern) != 0 ? n + 1LL + keptEntries : 0);
        const long long doubles = (flags & HasFactorValues) != 0 ? static_cast<long long>(n) + factorNonzeros : 0;
        return HeaderBytes + 4 * ints + 8 * doubles + ChecksumBytes;
    }
};

// Little-endian bytes of one 32- or 64-bit word, and back.
inline void Put32(unsigned char* at, std::uint32_t word)
{
    for (int b = 0; b < 4; ++b) {
        at[b] = static_cast<unsigned char>(word >> (8 * b));
    }
}
inline void Put64(unsigned char* at, std::uint64_t word)
{
    for (int b = 0; b < 8; ++b) {
        at[b] = static_cast<unsigned char>(word >> (8 * b));
    }
}
inline std::uint32_t Get32(const unsigned char* at)
{
    std::uint32_t word = 0;
    for (int b = 0; b < 4; ++b) {
        word |= static_cast<std::uint32_t>(at[b]) << (8 * b);
    }
    return word;
}
inline std::uint64_t Get64(const unsigned char* at)
{
    std::uint64_t word = 0;
    for (int b = 0; b < 8; ++b) {
        word |= static_cast<std::uint64_t>(at[b]) << (8 * b);
    }
    return word;
}

// Arrays of ints and doubles to and from their little-endian bytes; each
// returns the position after what it wrote or read.
inline unsigned char* PutInts(unsigned char* at, const int* values, long long count)
{
    for (long long i = 0; i < count; ++i, at += 4) {
        Put32(at, static_cast<std::uint32_t>(values[i]));
    }
    return at;
}
inline unsigned char* PutDoubles(unsigned char* at, const double* values, long long count)
{
    for (long long i = 0; i < count; ++i, at += 8) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, values + i, sizeof bits);
        Put64(at, bits);
    }
    return at;
}
inline const unsigned char* GetInts(const unsigned char* at, int* values, long long count)
{
    for (long long i = 0; i < count; ++i, at += 4) {
        values[i] = static_cast<int>(Get32(at));
    }
    return at;
}
inline const unsigned char* GetDoubles(const unsigned char* at, double* values, long long count)
{
    for (long long i = 0; i < count; ++i, at += 8) {
        const std::uint64_t bits = Get64(at);
        std::memcpy(values + i, &bits, sizeof bits);
    }
    return at;
}

// The checksum of count bytes: FNV-1a over little-endian 64-bit words, the
// last padded with zeros (eight times fewer multiplications than over bytes,
// which made it the slowest part of saving a large factor).
inline std::uint64_t Checksum(const unsigned char* bytes, long long count)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    long long at = 0;
    for (; at + 8 <= count; at += 8) {
        hash = (hash ^ Get64(bytes + at)) * 0x100000001b3ULL;
    }
    if (at < count) {
        unsigned char last[8] = {};
        for (long long i = at; i < count; ++i) {
            last[i - at] = bytes[i];
        }
        hash = (hash ^ Get64(last)) * 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace saved
