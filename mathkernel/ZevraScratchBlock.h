#pragma once

#include <cstddef>

// Memory of one call that no group table limits: one block from the general
// heap, 64-byte aligned (large blocks placed for transparent huge pages, as
// the manager places its groups), freed when the holder goes. Sizes are
// 64-bit byte counts, so arrays of more than 2^31 elements fit. Nothing here
// throws.
class ZevraScratchBlock {
public:
    ZevraScratchBlock() = default;
    ~ZevraScratchBlock();
    ZevraScratchBlock(const ZevraScratchBlock&) = delete;
    ZevraScratchBlock& operator=(const ZevraScratchBlock&) = delete;

    // Frees what the holder had and takes a block of `bytes` (at least 1);
    // false, holding nothing, when the memory cannot be had.
    bool Take(std::size_t bytes);
    // Frees what the holder had.
    void Release();

    template <class T>
    T* As() const
    {
        return static_cast<T*>(block_);
    }
    bool Held() const { return block_ != nullptr; }

private:
    void* block_ = nullptr;
};

// A block of `bytes` bytes, 64-byte aligned, from the general heap; null
// when it cannot be had. Blocks of several megabytes start on a huge-page
// boundary and are offered to the kernel for transparent huge pages. Freed
// with std::free.
void* AllocateAlignedBlock(std::size_t bytes);
