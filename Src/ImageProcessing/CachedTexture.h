#pragma once

#include "Device/PerDevice.h"
#include "ImageProcessing/TextureBinding.h"

namespace ZV {

/// A texture that each device loads once for each context. Declare it as a constant with static storage, and use it so:
///
///     Texture source;
///     if (const Result failure = kSource.Bind(device, source, {buffer, rowBytes, width, height, format}))
///         return failure;
///     return LaunchKernel(*device, kKernel, shape, source, ...);
class CachedTexture
{
public:
    constexpr CachedTexture(const char* module, const char* name, int32_t filterMode,
                            int32_t addressMode = kTextureAddress_Clamp)
        : mModule(module), mName(name), mFilterMode(filterMode), mAddressMode(addressMode)
    {}

    /// Makes `texture` a bound copy of the device's record. The caller holds the exclusive access of a device that has
    /// a context, and keeps `texture` until the kernel has been enqueued.
    Result Bind(const DevicePtr& device, Texture& texture, const TextureSource& source,
                TextureOrigin origin = TextureOrigin::kExact) const;

private:
    const char* mModule;
    const char* mName;
    int32_t mFilterMode;
    int32_t mAddressMode;
    PerDevice<Texture> mRecords;
};

} // namespace ZV
