#pragma once

#include <cstddef>

// A 1-based view of an array: x[k] is element k - 1, as x(k) in the notation
// of the factor storage. It keeps the array's own start, so no pointer before
// the array is ever formed (the language leaves that undefined), and an
// access compiles to the address arithmetic of a pointer moved back by one.
// OneBased<const T> reads only; a writable view converts to it.
template <class T>
class OneBased {
public:
    OneBased() = default;
    explicit OneBased(T* first) : first(first) {}
    template <class U>
    OneBased(const OneBased<U>& other) : first(other.Data())
    {
    }

    T& operator[](std::ptrdiff_t k) const { return first[k - 1]; }
    // The address of entry k (1 <= k, up to one past the last entry), for a
    // stretch handed on to a routine that counts from 0.
    T* At(std::ptrdiff_t k) const { return first + (k - 1); }
    // The array itself: entry 1.
    T* Data() const { return first; }

private:
    T* first = nullptr;
};
