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
    if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
