#pragma once

#include "Drivers/DriverHandle.h"
#include "Zuraver/VideoFrame.h"

namespace ZV {

/// A frame's pixel memory, and what keeps it valid: either the pool that it came from, or the frame that lends it.
struct FrameMemory
{
    /// Each leaves mData null when there is no memory to be had. The caller holds the exclusive access.
    static FrameMemory Allocate(MemoryManagerPtr pool, size_t bytes);
    /// `sourceBuffer` is the memory of a source that is one of the library's frames, and otherwise null.
    static FrameMemory Borrow(const Device& device, const VideoFrameRef& source, void* sourceBuffer, size_t offset,
                              size_t bytes);

    /// Lets go of the memory once the device is done with it. Never blocks, and is safe from any thread.
    void ReleaseAfter(const DevicePtr& device, const EventPtr& event);

    void* mData = nullptr; ///< A CUDA address or a cl_mem.
    size_t mAllocatedSize = 0;
    MemoryManagerPtr mPool{};
    VideoFrameRef mSource{};
    DriverHandle<void*> mWrapping{}; ///< After mSource, so that it goes before the memory that it wraps.
};

} // namespace ZV
