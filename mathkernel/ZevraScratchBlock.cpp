#include "ZevraScratchBlock.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t Alignment = 64;

// Blocks of at least LargeBlockBytes start on a boundary of HugePageBytes and
// are offered to the kernel for transparent huge pages. A fresh block of tens
// of megabytes (the factor's values, the side-by-side right-hand sides of a
// solve) otherwise costs one page fault per 4 KB on first touch, about 25 ms
// for 64 MB here against 3 ms in huge pages (on the 3D 27-point 30^3 grid a
// tenth of Refactorize after Analyze), and its scattered rows one TLB miss
// after another.
constexpr std::size_t HugePageBytes = std::size_t{2} << 20;
constexpr std::size_t LargeBlockBytes = 2 * HugePageBytes;

// bytes rounded up to a multiple of unit, or 0 when that passes the range.
std::size_t RoundUpTo(std::size_t bytes, std::size_t unit)
{
    const std::size_t units = bytes / unit + (bytes % unit != 0 ? 1 : 0);
    return units > static_cast<std::size_t>(-1) / unit ? 0 : units * unit;
}

}  // namespace

void* AllocateAlignedBlock(std::size_t bytes)
{
    if (bytes < LargeBlockBytes) {
        return std::aligned_alloc(Alignment, RoundUpTo(bytes == 0 ? 1 : bytes, Alignment));
    }
    const std::size_t rounded = RoundUpTo(bytes, HugePageBytes);
    if (rounded == 0) {
        return nullptr;
    }
    void* const block = std::aligned_alloc(HugePageBytes, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (block != nullptr) {
        madvise(block, rounded, MADV_HUGEPAGE);  // only advice: a refusal leaves ordinary pages
    }
#endif
    return block;
}

ZevraScratchBlock::~ZevraScratchBlock() { std::free(block_); }

void ZevraScratchBlock::Release()
{
    std::free(block_);
    block_ = nullptr;
}

bool ZevraScratchBlock::Take(std::size_t bytes)
{
    Release();
    block_ = AllocateAlignedBlock(bytes);
    return block_ != nullptr;
}
