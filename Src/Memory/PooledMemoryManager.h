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
};

using PooledMemoryManagerPtr = boost::shared_ptr<PooledMemoryManager>;

PooledMemoryManagerPtr CreateDeviceMemoryManager(DeviceFramework framework, const PoolLimits& limits);
PooledMemoryManagerPtr CreateHostMemoryManager(DeviceFramework framework, const PoolLimits& limits);

} // namespace ZV
