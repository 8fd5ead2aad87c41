// Finding kernels and launching them. The caller of everything here holds the exclusive access of a device that has a
// context.
#pragma once

#include "Device/PerDevice.h"
#include "Drivers/DriverHandle.h"
#include "ImageProcessing/Operands.h"
#include "Zuraver/Texture.h"

#include <array>
#include <cstring>
#include <span>
#include <type_traits>

namespace ZV {

/// A CUfunction or a cl_kernel, looked up afresh. Empty when the module or the kernel is missing.
DriverHandle<void*> FindKernel(Device& device, const char* module, const char* kernel);

/// What a kernel gains most from, on CUDA devices that divide one memory between the L1 cache and shared memory.
enum class CachePreference
{
    kNone,
    kSharedMemory,
    kL1
};

/// A kernel that each device looks up once for each context, even when the lookup fails. Declare it as a constant with
/// static storage.
class CachedKernel
{
public:
    /// `whenMissing` is what a launch returns on a device that lacks the kernel.
    constexpr CachedKernel(const char* module, const char* kernel, Result whenMissing = kResult_Failure)
        : mModule(module), mKernel(kernel), mWhenMissing(whenMissing)
    {}

    constexpr CachedKernel(const char* module, const char* kernel, CachePreference preference,
                           Result whenMissing = kResult_Failure)
        : mModule(module), mKernel(kernel), mWhenMissing(whenMissing), mPreference(preference)
    {}

    /// Null when the device lacks the kernel.
    void* Find(Device& device) const;
    Result WhenMissing() const { return mWhenMissing; }

private:
    const char* mModule;
    const char* mKernel;
    Result mWhenMissing;
    CachePreference mPreference = CachePreference::kNone;
    PerDevice<DriverHandle<void*>> mHandles;
};

struct LaunchShape
{
    dim3 mGrid;
    dim3 mBlock;
};

/// What suits the device's vendor. 1 by 1 leaves the choice to the OpenCL runtime.
dim3 DefaultBlockSize(const Device& device);

/// Enough work-groups for one work item for each of `width` by `height` elements.
LaunchShape Cover(int width, int height, dim3 block);

inline LaunchShape Cover(const Device& device, int width, int height)
{
    return Cover(width, height, DefaultBlockSize(device));
}

/// The argument for a kernel's ZV_LOCAL_BUFFER.
struct LocalMemory
{
    size_t mBytes = 0;
};

/// Two floats as a kernel takes them.
struct float2
{
    float x, y;
};

/// One argument as a kernel takes it. Each is aligned to its own size.
class KernelArgument
{
public:
    /// A buffer, or an image object.
    KernelArgument(const void* buffer) { Store(buffer); }
    KernelArgument(const Texture& bound) { Store(bound.mImage.get()); }
    KernelArgument(int32_t value) { Store(value); }
    KernelArgument(uint32_t value) { Store(value); }
    KernelArgument(float value) { Store(value); }
    KernelArgument(bool flag) { Store(int32_t{flag}); }
    KernelArgument(float2 vector) { Store(vector); }
    KernelArgument(const float4& vector) { Store(vector); }
    KernelArgument(PixelFormat format) { Store(int32_t{ToDevicePixelFormat(format)}); }
    KernelArgument(LocalMemory memory) : mSize(memory.mBytes), mIsLocalMemory(true) {}

    const void* Data() const { return mIsLocalMemory ? nullptr : mValue.data(); }
    size_t Size() const { return mSize; }
    bool IsLocalMemory() const { return mIsLocalMemory; }

private:
    template <typename T>
    void Store(const T& value)
    {
        std::memcpy(mValue.data(), &value, sizeof(value));
        mSize = sizeof(value);
    }

    alignas(float4) std::array<std::byte, sizeof(float4)> mValue{};
    size_t mSize = 0;
    bool mIsLocalMemory = false;
};

/// Sets the arguments and enqueues the kernel. After an argument that is refused, nothing is enqueued.
Result LaunchKernel(const Device& device, void* kernel, const LaunchShape& shape,
                    std::span<const KernelArgument> arguments);

template <typename... Arguments>
Result LaunchKernel(Device& device, const CachedKernel& kernel, const LaunchShape& shape, const Arguments&... arguments)
{
    void* handle = kernel.Find(device);
    const KernelArgument list[] = {KernelArgument(arguments)...};
    return handle ? LaunchKernel(device, handle, shape, list) : kernel.WhenMissing();
}

/// A buffer from the device's pool; empty when there is none. It may be let go as soon as the last kernel that uses it
/// has been enqueued, since the queue keeps its next user behind that.
boost::shared_ptr<void> AllocateScratchBuffer(const Device& device, size_t bytes);

} // namespace ZV
