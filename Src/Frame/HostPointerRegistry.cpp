/*
 * Makes host memory reachable by a device, as a cl_mem laid over it or as a CUDA registration, and
 * lets users of the same range share the result. WrapHostMemory checks the request and chooses the
 * range that serves as the key; FindOrWrap looks for a live handle under it and otherwise goes to
 * the driver. The registry holds only weak references, so a wrapping ends with its last user.
 */
#include "Frame/HostPointerRegistry.h"

#include "Device/DeviceContext.h"
#include "Device/PerDevice.h"
#include "Drivers/CUDA.h"
#include "Drivers/OpenCL.h"

#include <boost/smart_ptr/weak_ptr.hpp>

#include <map>

namespace ZV {
namespace {

/// By the start and the size of the range.
using HostPointerRegistry = std::map<std::pair<void*, size_t>, boost::weak_ptr<void>>;
const PerDevice<HostPointerRegistry> kRegistries;

DriverHandle<void*> Wrap(const Device& device, std::span<std::byte> range)
{
    const DriverHandle<void*> context = ShareContext(device);
    if (device.GetFramework() == kDeviceFramework_OpenCL) {
        return Own(CL().clCreateBuffer(static_cast<cl_context>(context.get()), CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR,
                                       range.size(), range.data(), nullptr),
                   CL().clReleaseMemObject);
    }
    if (CUDA().cuMemHostRegister(range.data(), range.size(), 0) != CUDA_SUCCESS)
        return {};
    return OwnInContext(boost::static_pointer_cast<CUctx_st>(context), range.data(), CUDA().cuMemHostUnregister);
}

DriverHandle<void*> FindOrWrap(const Device& device, std::span<std::byte> range)
{
    const auto registry = kRegistries.Get(device);
    if (!registry)
        return {};
    std::erase_if(*registry, [](const auto& entry) { return entry.second.expired(); });

    boost::weak_ptr<void>& entry = (*registry)[{range.data(), range.size()}];
    DriverHandle<void*> handle = entry.lock();
    // A refused wrap leaves an expired entry, so a later request for the range tries the driver
    // again.
    if (!handle)
        entry = handle = Wrap(device, range);
    return handle;
}

} // namespace

DriverHandle<void*> WrapHostMemory(const Device& device, std::span<std::byte> block, size_t offset, size_t bytes)
{
    // Subtracting instead of adding keeps large values from wrapping round: in a block of 100
    // bytes, offset 60 leaves room for 40.
    if (!block.data() || offset > block.size() || bytes > block.size() - offset)
        return {};
    if (device.GetFramework() == kDeviceFramework_OpenCL)
        return FindOrWrap(device, block.subspan(offset, bytes));

    // CUDA refuses ranges that overlap, so one registration of the whole block serves every offset.
    const DriverHandle<void*> whole = FindOrWrap(device, block);
    // The result points into the block but shares ownership of the whole registration.
    return whole ? DriverHandle<void*>(whole, block.data() + offset) : nullptr;
}

} // namespace ZV
