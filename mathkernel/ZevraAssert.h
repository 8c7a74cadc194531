#pragma once

// ZEVRA_ASSERT(condition) checks an invariant the code relies on that no type
// states: a capacity, the addressing rule of the subscripts, the shape of a
// graph just written, the manager's group table. It is compiled in where
// ZEVRA_DEBUG_CHECKS is defined, as the sanitizer and fuzz builds define it;
// there a false condition prints itself with its place and aborts. Elsewhere
// the condition is not evaluated (it only has to compile), so a check may
// walk a whole structure. A macro, because the check must name its own text
// and place, and vanish from release builds.

#ifdef ZEVRA_DEBUG_CHECKS

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void ZevraAssertionFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: ZEVRA_ASSERT(%s) failed\n", file, line, condition);
    std::abort();
}

#define ZEVRA_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ZevraAssertionFailed(#condition, __FILE__, __LINE__))

#else

#define ZEVRA_ASSERT(condition) static_cast<void>(sizeof(!(condition)))

#endif
