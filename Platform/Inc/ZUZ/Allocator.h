#pragma once

#include <moxcore/Export.h>

#include <cstddef>
#include <new>

namespace ZUZ {

/// The memory of objects that one module makes and another may destroy. Safe from any thread.
class ZV_PLATFORM_API Allocator
{
public:
    /// Aligned for any fundamental type; null when there is no memory.
    [[nodiscard]] static void* Allocate(size_t size) noexcept;
    static void Dispose(void* memory, size_t size) noexcept;
};

/// A class T that derives from this takes the memory of `new T` from Allocator.
template <typename T>
class Allocated
{
public:
    static void* operator new(size_t size)
    {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        if (void* memory = Allocator::Allocate(size))
            return memory;
        throw std::bad_alloc();
    }

    static void operator delete(void* memory, size_t size) noexcept { Allocator::Dispose(memory, size); }
};

} // namespace ZUZ
