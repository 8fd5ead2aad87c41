// The four kinds of memory that are pooled. A policy knows how to make a buffer, and nothing of pooling.
//
// Create gives an empty handle when the driver refuses; on CUDA it needs the context current. Host memory is linear
// whatever shape is asked for, and it is the thread, not the queue, that must wait for its last use.
#pragma once

#include "Drivers/DriverHandle.h"
#include "Memory/AllocationKey.h"
#include "Zuraver/Types.h"

#include <boost/smart_ptr/weak_ptr.hpp>

namespace ZV {

/// Where a pool's buffers live.
struct PoolContext
{
    DriverHandle<void*> mContext; ///< A CUcontext or a cl_context. While it is empty, the pool makes no buffer.
    boost::weak_ptr<CommandQueue> mQueue;
    bool mSharesWithIntelOpenGL = false; ///< OpenGL can then use only buffers that lie in host memory.
};

struct CUDADeviceMemoryPoolManager
{
    static constexpr bool kIsHostMemory = false;
    static DriverHandle<void*> Create(const PoolContext& context, const AllocationKey& key);
};

struct CUDAHostMemoryPoolManager
{
    static constexpr bool kIsHostMemory = true;
    static DriverHandle<void*> Create(const PoolContext& context, const AllocationKey& key);
};

struct OpenCLDeviceMemoryPoolManager
{
    static constexpr bool kIsHostMemory = false;
    static DriverHandle<void*> Create(const PoolContext& context, const AllocationKey& key);
};

struct OpenCLHostMemoryPoolManager
{
    static constexpr bool kIsHostMemory = true;
    static DriverHandle<void*> Create(const PoolContext& context, const AllocationKey& key);
};

} // namespace ZV
