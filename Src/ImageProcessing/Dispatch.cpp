/*
 * Looks up kernels and launches them on either CUDA or OpenCL, branching on the device's
 * framework. CachedKernel keeps the handle that FindKernel returns for each device. A launch sets
 * the arguments on the kernel object and then enqueues it with its grid and block. Between those
 * steps the arguments are state of the shared kernel object, so two launches of one kernel must
 * not overlap; the caller's exclusive access to the device prevents that.
 */
#include "ImageProcessing/Dispatch.h"

#include "Device/DeviceContext.h"
#include "Drivers/CUDA.h"
#include "Drivers/OpenCL.h"
#include "Support/Rounding.h"
#include "Zuraver/MemoryManager.h"

namespace ZV {
namespace {

CUresult SetKernelArguments(CUfunction kernel, std::span<const KernelArgument> arguments)
{
    unsigned offset = 0;
    for (const KernelArgument& argument : arguments) {
        const auto size = static_cast<unsigned>(argument.Size());
        CUresult result = CUDA_SUCCESS;
        if (argument.IsLocalMemory()) {
            // Shared memory is a setting of the function and takes no room among the parameters,
            // so the offset stays put. A second such argument would replace the size set by the
            // first.
            result = CUDA().cuFuncSetSharedSize(kernel, size);
        } else {
            // CUDA takes the parameters as one block, each at a multiple of its own size. An
            // int32_t, an 8-byte pointer and a float land at 0, 8 and 16, for a total of 20 bytes.
            offset = static_cast<unsigned>(RoundUp(offset, size));
            result = CUDA().cuParamSetv(kernel, static_cast<int>(offset), const_cast<void*>(argument.Data()), size);
            offset += size;
        }
        if (result != CUDA_SUCCESS)
            return result;
    }
    return CUDA().cuParamSetSize(kernel, offset);
}

cl_int SetKernelArguments(cl_kernel kernel, std::span<const KernelArgument> arguments)
{
    cl_uint index = 0;
    for (const KernelArgument& argument : arguments) {
        // Local memory needs no branch here: its Data() is null, and a null pointer with a size is
        // how OpenCL is asked for local memory.
        if (const cl_int result = CL().clSetKernelArg(kernel, index++, argument.Size(), argument.Data()))
            return result;
    }
    return CL_SUCCESS;
}

/// Only a hint, so a refusal does not matter.
void SetCachePreference(const Device& device, void* kernel, CachePreference preference)
{
    constexpr double kFirstCapabilityWithCache = 2.0;
    // The kernel is null when the lookup has just failed, since CachedKernel::Find calls this
    // either way.
    if (!kernel || preference == CachePreference::kNone || device.GetFramework() != kDeviceFramework_CUDA ||
        device.GetInfo().mComputeCapability < kFirstCapabilityWithCache)
        return;
    CUDA().cuFuncSetCacheConfig(static_cast<CUfunction>(kernel), preference == CachePreference::kL1
                                                                     ? CU_FUNC_CACHE_PREFER_L1
                                                                     : CU_FUNC_CACHE_PREFER_SHARED);
}

} // namespace

DriverHandle<void*> FindKernel(Device& device, const char* module, const char* kernel)
{
    void* loaded = device.FindModule(module);
    if (!loaded)
        return {};
    // clCreateKernel returns an object with a reference of its own, which has to be released when
    // the handle goes.
    if (device.GetFramework() == kDeviceFramework_OpenCL)
        return Own(CL().clCreateKernel(static_cast<cl_program>(loaded), kernel, nullptr), CL().clReleaseKernel);

    CUfunction function = nullptr;
    if (CUDA().cuModuleGetFunction(&function, static_cast<CUmodule>(loaded), kernel) != CUDA_SUCCESS)
        return {};
    return Own(function, [](CUfunction) { /* It goes with its module. */ });
}

void* CachedKernel::Find(Device& device) const
{
    const auto handle = mHandles.Get(device, [&] {
        // A failed lookup still produces a shared pointer, to an empty handle. That is what allows
        // the failure to be remembered instead of being looked up again.
        auto found = boost::make_shared<DriverHandle<void*>>(FindKernel(device, mModule, mKernel));
        SetCachePreference(device, found->get(), mPreference);
        return found;
    });
    return handle ? handle->get() : nullptr;
}

dim3 DefaultBlockSize(const Device& device)
{
    switch (device.GetInfo().mVendor) {
    case kVendor_AMD:
        return {64, 1, 1};
    case kVendor_NVIDIA:
        return {16, 16, 1};
    default:
        return {1, 1, 1};
    }
}

LaunchShape Cover(int width, int height, dim3 block)
{
    // Rounding up means that 1921 by 1080 in blocks of 16 by 16 takes 121 by 68 groups. The work
    // items past the right and bottom edges run as well, so a kernel has to compare its position
    // with the width and height.
    const auto groups = [](int items, uint32_t size) { return static_cast<uint32_t>(DivideRoundingUp(items, size)); };
    return {{groups(width, block.x), groups(height, block.y), 1}, block};
}

Result LaunchKernel(const Device& device, void* kernel, const LaunchShape& shape,
                    std::span<const KernelArgument> arguments)
{
    const Result result = device.GetFramework() == kDeviceFramework_CUDA
                              ? ToResult(SetKernelArguments(static_cast<CUfunction>(kernel), arguments))
                              : ToResult(SetKernelArguments(static_cast<cl_kernel>(kernel), arguments));
    // The queue is reached only when every argument was accepted, so a kernel never runs with
    // leftovers from an earlier launch.
    if (Failed(result))
        return result;
    return GetDriverQueue(device).LaunchKernel2D(kernel, shape.mGrid.x, shape.mGrid.y, shape.mBlock.x, shape.mBlock.y,
                                                 nullptr);
}

boost::shared_ptr<void> AllocateScratchBuffer(const Device& device, size_t bytes)
{
    const MemoryManagerPtr pool = device.GetDeviceMemoryManager();
    // The deleter holds its own copy of the pool pointer, so the buffer can go back to the pool
    // long after this function has returned.
    return Own(pool->Allocate(bytes, nullptr), [pool](void* buffer) { pool->Free(buffer, nullptr); });
}

} // namespace ZV
