#pragma once

#include <moxcore/Export.h>

#include <cstddef>

namespace moxcore::utility {

/// A block of host memory, usually shared between the frames that it belongs to.
class ZV_PLATFORM_API RecycledMemory
{
public:
    static constexpr size_t kAlignment = 64;

    /// The bytes are not initialised. Throws std::bad_alloc.
    explicit RecycledMemory(size_t size);
    ~RecycledMemory();

    RecycledMemory(const RecycledMemory&) = delete;
    RecycledMemory& operator=(const RecycledMemory&) = delete;

    void* GetData() { return mData; }
    const void* GetData() const { return mData; }
    size_t GetSize() const { return mSize; }

private:
    void* mData;
    size_t mSize;
};

} // namespace moxcore::utility
