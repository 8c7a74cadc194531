#pragma once

#include "ZevraAssert.h"

#include <cstddef>

// A 1-based view of an array: x[k] is element k - 1, as x(k) in the notation
// of the factor storage. It keeps the array's own start, so no pointer before
// the array is ever formed (the language leaves that undefined). An access
// is one load, the - 1 folded into its displacement. g++ (12) does not fold
// a constant term of the index through the call, as it did for x[k + 1] on a
// pointer moved back, and spends an add and a sign extension; where that
// sits in a hot loop, a view from the array's second entry (x[k + 1] as
// next[k]) saves them. OneBased<const T> reads only; a writable view
// converts to it.
template <class T>
class OneBased {
public:
    OneBased() = default;
    explicit OneBased(T* first) : first(first) {}
    template <class U>
    OneBased(const OneBased<U>& other) : first(other.Data())
    {
    }

    T& operator[](std::ptrdiff_t k) const
    {
        ZEVRA_ASSERT(k >= 1);
        return first[k - 1];
    }
    // The address of entry k (1 <= k, up to one past the last entry), for a
    // stretch handed on to a routine that counts from 0.
    T* At(std::ptrdiff_t k) const
    {
        ZEVRA_ASSERT(k >= 1);
        return first + (k - 1);
    }
    // The array itself: entry 1.
    T* Data() const { return first; }

private:
    T* first = nullptr;
};
