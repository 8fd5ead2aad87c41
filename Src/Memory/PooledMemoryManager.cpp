/*
 * Builds the manager for device or host memory by instantiating TemplateMemoryManager with the
 * policy that fits the framework, so that callers deal only with the PooledMemoryManager
 * interface.
 */
#include "Memory/PooledMemoryManager.h"

#include "Memory/TemplateMemoryManager.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace ZV {

PooledMemoryManagerPtr CreateDeviceMemoryManager(DeviceFramework framework, const PoolLimits& limits)
{
    if (framework == kDeviceFramework_CUDA)
        return boost::make_shared<TemplateMemoryManager<CUDADeviceMemoryPoolManager>>(limits);
    // Any framework other than CUDA ends up here, with OpenCL.
    return boost::make_shared<TemplateMemoryManager<OpenCLDeviceMemoryPoolManager>>(limits);
}

PooledMemoryManagerPtr CreateHostMemoryManager(DeviceFramework framework, const PoolLimits& limits)
{
    if (framework == kDeviceFramework_CUDA)
        return boost::make_shared<TemplateMemoryManager<CUDAHostMemoryPoolManager>>(limits);
    return boost::make_shared<TemplateMemoryManager<OpenCLHostMemoryPoolManager>>(limits);
}

} // namespace ZV
