/*
 * Answers questions about devices from settings that are read anew at each call, so no device has
 * an object of its own. A device is its ordinal, from 0 to one less than the count, and the entry
 * points that take one check it with RequireDevice first. Most values go through DeviceSetting,
 * which lets a single device differ from the rest. The one thing kept is the driver's mInitialized
 * flag, which cuInit sets and later calls depend on.
 */
#include "Devices.h"

#include "Driver.h"
#include "EntryPoints.h"
#include "Simulation/Simulation.h"

#include <cstdio>

namespace Simulation::CUDA {
namespace {

struct AttributeSetting
{
    CUdevice_attribute mAttribute;
    const char* mName;
    int mDefault;
};

constexpr AttributeSetting kAttributes[] = {
    {CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT, "CUDA_TEXTURE_ALIGNMENT", 512},
    {CU_DEVICE_ATTRIBUTE_TEXTURE_PITCH_ALIGNMENT, "CUDA_TEXTURE_PITCH_ALIGNMENT", 32},
    {CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT, "CUDA_MULTIPROCESSORS", 16},
    {CU_DEVICE_ATTRIBUTE_INTEGRATED, "CUDA_INTEGRATED", 0},
    {CU_DEVICE_ATTRIBUTE_TCC_DRIVER, "CUDA_TCC", 0},
    {CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_LINEAR_WIDTH, "CUDA_TEXTURE_WIDTH", 65000},
    {CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_LINEAR_HEIGHT, "CUDA_TEXTURE_HEIGHT", 65000},
};

int DeviceCount()
{
    return static_cast<int>(GetNumber("CUDA_DEVICES", 1));
}

// NAME_<ordinal> holds over NAME.
int64_t DeviceSetting(CUdevice device, const std::string& name, int64_t fallback)
{
    // The inner look-up is the fallback of the outer one: with CUDA_MEMORY=100 and
    // CUDA_MEMORY_1=50, device 1 gets 50 and device 0 gets 100.
    return GetNumber(name + '_' + std::to_string(device), GetNumber(name, fallback));
}

uint64_t TotalMemory(CUdevice device)
{
    // 2 GiB by default. The shift is done in 64 bits because the result does not fit an int.
    return DeviceSetting(device, "CUDA_MEMORY", int64_t{2} << 30);
}

} // namespace

void RequireDevice(CUdevice device)
{
    Require(device >= 0 && device < DeviceCount(), "there is no such device", CUDA_ERROR_INVALID_DEVICE);
}

int Attribute(CUdevice device, CUdevice_attribute attribute)
{
    for (const AttributeSetting& setting : kAttributes) {
        if (setting.mAttribute == attribute)
            return static_cast<int>(DeviceSetting(device, setting.mName, setting.mDefault));
    }
    // Has a reason, so asking for an attribute outside the table counts as a violation.
    throw Refusal{CUDA_ERROR_INVALID_VALUE, "the simulator does not know attribute " + std::to_string(attribute)};
}

uint64_t MemoryBudget(CUdevice device)
{
    // The whole memory of the device unless a smaller or larger budget is set.
    return DeviceSetting(device, "CUDA_MEMORY_BUDGET", static_cast<int64_t>(TotalMemory(device)));
}

CUresult cuInit(unsigned flags)
{
    Require(flags == 0, "the flags must be 0");
    const auto result =
        static_cast<CUresult>(GetNumber("CUDA_INIT_RESULT", DeviceCount() > 0 ? CUDA_SUCCESS : CUDA_ERROR_NO_DEVICE));
    // Once set, the flag stays: a later cuInit that fails does not undo an earlier success.
    Driver::Get().mInitialized |= result == CUDA_SUCCESS;
    return result;
}

CUresult cuDriverGetVersion(int* version)
{
    Pointee(version) = static_cast<int>(GetNumber("CUDA_DRIVER_VERSION", 12020));
    return CUDA_SUCCESS;
}

CUresult cuDeviceGetCount(int* count)
{
    Pointee(count) = DeviceCount();
    return CUDA_SUCCESS;
}

CUresult cuDeviceGet(CUdevice* device, int ordinal)
{
    RequireDevice(ordinal);
    Pointee(device) = ordinal;
    return CUDA_SUCCESS;
}

CUresult cuDeviceGetName(char* name, int length, CUdevice device)
{
    RequireDevice(device);
    Require(name != nullptr && length > 0, "there is no room for the name");
    // Cuts the name to fit and always ends it with a zero: a length of 8 leaves "Simulat". All
    // devices share one name.
    std::snprintf(name, length, "%s", GetText("CUDA_NAME", "Simulated CUDA device").c_str());
    return CUDA_SUCCESS;
}

CUresult cuDeviceComputeCapability(int* major, int* minor, CUdevice device)
{
    RequireDevice(device);
    Pointee(major) = static_cast<int>(DeviceSetting(device, "CUDA_CAPABILITY_MAJOR", 7));
    Pointee(minor) = static_cast<int>(DeviceSetting(device, "CUDA_CAPABILITY_MINOR", 5));
    return CUDA_SUCCESS;
}

CUresult cuDeviceTotalMem(size_t* bytes, CUdevice device)
{
    RequireDevice(device);
    Pointee(bytes) = TotalMemory(device);
    return CUDA_SUCCESS;
}

CUresult cuDeviceGetAttribute(int* value, CUdevice_attribute attribute, CUdevice device)
{
    RequireDevice(device);
    Pointee(value) = Attribute(device, attribute);
    return CUDA_SUCCESS;
}

} // namespace Simulation::CUDA
