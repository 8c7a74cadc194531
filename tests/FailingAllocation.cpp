#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {
int allocationsUntilFailure = 0;
}  // namespace

int FailAllocationAfter(int allocation)
{
    const int left = allocationsUntilFailure;
    allocationsUntilFailure = allocation;
    return left;
}

void* operator new(std::size_t size)
{
    // Armed with 2, the first call leaves 1 and the second reaches 0 and throws.
    if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

// The forms that return null instead of throwing, as the library uses them,
// replaced too: left alone, a sanitizer's own would stand in for them.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
