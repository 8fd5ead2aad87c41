// A library loaded at run time with thread-local storage of its own, which the C library allocates on the heap for
// each thread at its first use.

#include <cstddef>

constexpr size_t kThreadLocalBytes = 48; ///< The size of the block, which ThreadLocalTest.cpp relies on.

/// Exported, so that none of it is optimised away.
extern "C" thread_local unsigned char gThreadLocalBytes[kThreadLocalBytes];
thread_local unsigned char gThreadLocalBytes[kThreadLocalBytes];

extern "C" int CountUse()
{
    return ++gThreadLocalBytes[kThreadLocalBytes - 1];
}
