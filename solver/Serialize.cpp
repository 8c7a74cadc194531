/*
 * Turns an analysed, optionally factorized object into one flat byte block. SerializedSize gives
 * the length a caller must provide, and Serialize recomputes the same sizes, refuses a shorter
 * buffer, then moves one write position from the magic to the checksum. Both take their sizes from
 * SizesOf, so the announced and written lengths agree as long as the object is unchanged between
 * the two calls.
 */
#include "SavedFactorization.h"
#include "SolverState.h"
#include "ZevraSparse.h"

// Saving a factorization: the analysis (ordering, structure, the analysed
// pattern where Analyze kept it) and, when the object is factorized, the
// factor, in the format of SavedFactorization.h. Only reads the object, so
// objects sharing the factorization may go on using it meanwhile.

namespace {

// Reads the manager's record unchecked, so callers test HasAnalysis first. With n = 3, 2 factor
// nonzeros, 2 subscripts, values present and no kept pattern, TotalBytes gives 48 + 4 * 13 + 8 * 5
// + 8 = 148.
saved::Sizes SizesOf(const ZevraMemoryManager* manager, int factorized, int order, int factorNonzeros,
                     int subscriptCount)
{
    const EntrySlotStorage& kept = RecordOf(manager)->entrySlots;
    saved::Sizes sizes;
    sizes.flags = (factorized != 0 ? saved::HasFactorValues : 0) | (kept.Kept() ? saved::HasAnalysedPattern : 0);
    sizes.n = order;
    sizes.factorNonzeros = factorNonzeros;
    sizes.subscriptCount = subscriptCount;
    sizes.keptEntries = kept.Kept() ? kept.entries : 0;
    return sizes;
}

}  // namespace

long long ZevraSparse::SerializedSize() const
{
    if (!HasAnalysis(manager)) {
        return 0;
    }
    return SizesOf(manager, factorized, order, factorNonzeros, subscriptCount).TotalBytes();
}

int ZevraSparse::Serialize(char* buffer, long long size) const
{
    if (!HasAnalysis(manager) || buffer == nullptr) {
        return InvalidArguments;
    }
    const saved::Sizes sizes = SizesOf(manager, factorized, order, factorNonzeros, subscriptCount);
    const long long total = sizes.TotalBytes();
    // Tested before the first write, so a refused buffer keeps its contents; in a longer one the
    // bytes past total stay untouched.
    if (size < total) {
        return InvalidArguments;
    }
    unsigned char* const start = reinterpret_cast<unsigned char*>(buffer);
    unsigned char* at = start;
    for (const char c : saved::Magic) {
        *at++ = static_cast<unsigned char>(c);
    }
    const std::uint32_t header[] = {saved::FormatVersion,
                                    saved::CholeskyKind,
                                    sizes.flags,
                                    static_cast<std::uint32_t>(sizes.n),
                                    static_cast<std::uint32_t>(sizes.factorNonzeros),
                                    static_cast<std::uint32_t>(sizes.subscriptCount),
                                    static_cast<std::uint32_t>(sizes.keptEntries),
                                    0};
    for (const std::uint32_t word : header) {
        saved::Put32(at, word);
        at += 4;
    }
    saved::Put64(at, static_cast<std::uint64_t>(total));
    at += 8;

    at = saved::PutInts(at, perm, order);
    at = saved::PutInts(at, subscriptStart, order + 1LL);
    at = saved::PutInts(at, columnStart, order + 1LL);
    at = saved::PutInts(at, subscripts, subscriptCount);
    // Both optional parts follow the flags TotalBytes counted; an array added here must be counted
    // there too, or the checksum misses its place at total - 8.
    if ((sizes.flags & saved::HasAnalysedPattern) != 0) {
        const EntrySlotStorage& kept = RecordOf(manager)->entrySlots;
        at = saved::PutInts(at, kept.columnPointers, order + 1LL);
        at = saved::PutInts(at, kept.rows, kept.entries);
    }
    if ((sizes.flags & saved::HasFactorValues) != 0) {
        at = saved::PutDoubles(at, diagonal, order);
        at = saved::PutDoubles(at, factorValues, factorNonzeros);
    }
    saved::Put64(at, saved::Checksum(start, at - start));
    return Success;
}
