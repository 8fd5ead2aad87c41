#pragma once

#include "Zuraver/Types.h"

#include <boost/function.hpp>
#include <moxmediatypes/PixelFormat.h>

#include <limits>

namespace ZV {

class FrameCache;

/// The byte count that asks a purge for everything.
inline constexpr size_t kPurgeEverything = std::numeric_limits<size_t>::max();

/// The flag of Allocate that makes a CUDA array usable for surface loads and stores.
inline constexpr uint32_t kAllocationFlag_Surface = 1;

/// A device's pool of device memory, or of pinned host memory. Its soft and hard limits steer reuse and eviction; they
/// never refuse an allocation.
///
/// Free, the callback members, GetExternalUsage and GetFrameCache are safe from any thread. For the other members the
/// caller holds the device's exclusive access. Buffers that are still handed out go with the manager, so keep it for as
/// long as you keep one.
class ZV_API MemoryManager
{
public:
    /// Is told the bytes still wanted, and returns the bytes that it freed. It may run inside any allocation.
    using PurgeCallback = boost::function<size_t(size_t)>;
    /// Returns the bytes that its component keeps account of.
    using UsageCallback = boost::function<size_t()>;

    virtual ~MemoryManager() = default;

    /// Closes a generation, which trims the pool and ages the frame cache. Only the host calls it, say once a frame.
    virtual void IncrementGeneration() = 0;

    /// Linear memory: a CUDA device address, a pinned host address or a cl_mem. Null when there is none to be had, or
    /// nothing was asked for. `allocatedBytes`, unless null, receives the size of the buffer, which may be up to three
    /// times the request. The contents are undefined. When the driver refuses, every form asks the purge callbacks and
    /// destroys pooled buffers, and tries again after each pass that freed anything, but goes on only while the passes
    /// shrink the pool.
    virtual void* Allocate(size_t bytes, size_t* allocatedBytes) = 0;

    /// A CUDA array or an OpenCL image; from a host pool, linear memory of that size.
    virtual void* Allocate(int width, int height, moxmediatypes::PixelFormat format, size_t* allocatedBytes,
                           uint32_t flags) = 0;

    /// As above, but with a depth of 2 or more: linear memory on CUDA, a three-dimensional image on OpenCL.
    virtual void* Allocate(int width, int height, int depth, moxmediatypes::PixelFormat format,
                           size_t* allocatedBytes) = 0;

    /// Gives a buffer back, to be reused after `event`, or at once when that is empty or a FutureEvent whose work has
    /// not been enqueued. Never blocks. A buffer that is not this pool's, or is free already, is ignored.
    virtual void Free(void* data, const EventPtr& event) = 0;

    /// Asks the purge callbacks, then destroys pooled buffers, until `bytes` are freed. Returns the bytes freed.
    virtual size_t Purge(size_t bytes) = 0;

    /// The sum of the usage callbacks.
    virtual size_t GetExternalUsage() = 0;

    /// Moves the freed buffers into the pool, and returns the bytes that are still handed out.
    virtual size_t FlushPendingFrees() = 0;

    /// Any of the pointers may be null.
    virtual void GetStatistics(size_t* allocatedBytes, size_t* pooledCount, size_t* bufferCount, size_t* softLimit,
                               size_t* hardLimit) = 0;

    /// Callbacks run in the order of their addition, with no lock of the manager held. Returns an id for the removal.
    virtual int AddPurgeCallback(PurgeCallback callback) = 0;
    /// With `purgeAll` the callback is first asked for everything. Neither removal waits for a call that another thread
    /// has begun. Purges run under the exclusive access, so a removal under it meets none.
    virtual void RemovePurgeCallback(int id, bool purgeAll) = 0;
    virtual int AddUsageCallback(UsageCallback callback) = 0;
    virtual void RemoveUsageCallback(int id) = 0;

    /// Lives as long as the manager.
    virtual FrameCache& GetFrameCache() = 0;
};

} // namespace ZV
