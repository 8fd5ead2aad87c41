#pragma once

#include "Memory/PoolPolicies.h"
#include "Zuraver/MemoryManager.h"

namespace ZV {

struct PoolLimits
{
    size_t mFrameCache = 0;
    size_t mSoft = 0;
    size_t mHard = 0;
    bool mLazyFrameCachePurge = true;
};

/// A memory manager as its device sees it.
class PooledMemoryManager : public MemoryManager
{
public:
    /// Says where buffers are made from now on. Those of an earlier context are destroyed as they come back.
    virtual void SetContext(PoolContext context) = 0;

    /// Frees about `bytes` for something that the driver makes outside the pool and has refused: one pass of what a
    /// refused allocation of the pool does, which asks the purge callbacks and then destroys pooled buffers. Whether
    /// anything was freed. The caller holds the exclusive access.
    virtual bool MakeRoom(size_t bytes) = 0;
};

using PooledMemoryManagerPtr = boost::shared_ptr<PooledMemoryManager>;

PooledMemoryManagerPtr CreateDeviceMemoryManager(DeviceFramework framework, const PoolLimits& limits);
PooledMemoryManagerPtr CreateHostMemoryManager(DeviceFramework framework, const PoolLimits& limits);

} // namespace ZV
