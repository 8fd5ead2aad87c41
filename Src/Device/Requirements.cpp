/*
 * Decides whether a device is good enough to use, from the figures in its DeviceInfo. Each check
 * on a device fails for a null one, so callers need not test first.
 */
#include "Zuraver/Requirements.h"

#include "Device/DeviceList.h"

#include <algorithm>

namespace ZV {
namespace {

constexpr double kMinimumCUDACapability = 2.0;
constexpr double kMinimumCUDADriver = 8.0;
constexpr double kMinimumOpenCLVersion = 1.0;
constexpr uint32_t kMinimumIntelComputeUnits = 20;

// The member pointer lets one comparison serve both version fields. A figure of 1.5 fails for CUDA
// against a capability minimum of 2.0, yet passes for OpenCL against 1.0. Metal devices fail
// whatever their figures.
bool MeetsVersion(const DevicePtr& device, double DeviceInfo::*version, double cudaMinimum)
{
    if (!device || device->GetFramework() == kDeviceFramework_Metal)
        return false;
    const bool isCUDA = device->GetFramework() == kDeviceFramework_CUDA;
    return device->GetInfo().*version >= (isCUDA ? cudaMinimum : kMinimumOpenCLVersion);
}

} // namespace

bool MeetsDeviceCount(const DevicePtr& device)
{
    return device && device->GetInfo().mFrameworkIndex < kMaxDevicesPerFramework;
}

bool MeetsMinimumComputeCapability(const DevicePtr& device)
{
    return MeetsVersion(device, &DeviceInfo::mComputeCapability, kMinimumCUDACapability);
}

bool MeetsMinimumDriverRequirements(const DevicePtr& device)
{
    return MeetsVersion(device, &DeviceInfo::mDriverVersion, kMinimumCUDADriver);
}

bool MeetsMinimumMemoryRequirements(const DevicePtr& device)
{
    return device && device->GetInfo().mTotalMemory >= kMinimumDeviceMemory;
}

// Only Intel devices are held to a minimum: with 16 units an Intel device fails, while one of
// another vendor passes.
bool MeetsMinimumComputeUnitRequirements(const DevicePtr& device)
{
    return device &&
           (device->GetInfo().mVendor != kVendor_Intel || device->GetInfo().mComputeUnits >= kMinimumIntelComputeUnits);
}

bool MeetsAllRequirements(const DevicePtr& device, bool checkDriver)
{
    return MeetsDeviceCount(device) && MeetsMinimumComputeCapability(device) &&
           MeetsMinimumMemoryRequirements(device) && MeetsMinimumComputeUnitRequirements(device) &&
           (!checkDriver || MeetsMinimumDriverRequirements(device));
}

// True when the driver alone keeps some device from passing. A device that fails another check
// does not count, as a new driver would not make it pass.
bool RequiresUpdatedDriver()
{
    const std::vector<DevicePtr> devices = GetDevices();
    return std::any_of(devices.begin(), devices.end(), [](const DevicePtr& device) {
        return MeetsAllRequirements(device, false) && !MeetsMinimumDriverRequirements(device);
    });
}

} // namespace ZV
