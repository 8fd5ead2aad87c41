// What a device needs in order to get a context. An empty device meets nothing. Safe from any thread.
#pragma once

#include "Zuraver/Types.h"

namespace ZV {

inline constexpr uint32_t kMaxDevicesPerFramework = 4;
inline constexpr uint64_t kMinimumDeviceMemory = uint64_t{765} << 20;

/// It is among the first kMaxDevicesPerFramework of its framework.
ZV_API bool MeetsDeviceCount(const DevicePtr& device);
/// CUDA 2.0, or an OpenCL 1.0 platform.
ZV_API bool MeetsMinimumComputeCapability(const DevicePtr& device);
/// A CUDA 8.0 driver, or an OpenCL 1.0 device.
ZV_API bool MeetsMinimumDriverRequirements(const DevicePtr& device);
/// kMinimumDeviceMemory bytes.
ZV_API bool MeetsMinimumMemoryRequirements(const DevicePtr& device);
/// 20 compute units on an Intel device, any number on the others.
ZV_API bool MeetsMinimumComputeUnitRequirements(const DevicePtr& device);
/// All of the above; the driver counts only with `checkDriver`.
ZV_API bool MeetsAllRequirements(const DevicePtr& device, bool checkDriver);

/// Whether an old driver is all that keeps some listed device out.
ZV_API bool RequiresUpdatedDriver();

} // namespace ZV
