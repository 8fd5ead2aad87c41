// The two factories, which question a driver's device and turn down those that are of no use.

#include "Device/DeviceImpl.h"
#include "Drivers/CUDA.h"
#include "Drivers/OpenCL.h"
#include "Support/Diagnostics.h"
#include "Support/Settings.h"
#include "Zuraver/Requirements.h"

#include <CL/cl_ext.h>
#include <moxcore/SystemInfo.h>

#include <charconv>
#include <sstream>
#include <utility>

namespace ZV {
namespace {

/// The major or minor compute capability of a CUDA device that is only emulated.
constexpr int kEmulatedCapability = 9999;

/// An integrated AMD device reports a small window of the host's memory. With this much in the machine it counts as
/// having just the required amount.
constexpr uint64_t kAmpleHostMemory = uint64_t{4} << 30;

/// The instruction width of the AMD devices that are too old to report one.
constexpr cl_uint kOldAMDInstructionWidth = 4;

/// 3 and 5 give 3.5; 2 and 10 give 2.1.
double JoinVersion(int major, int minor)
{
    double fraction = minor;
    while (fraction >= 1.0)
        fraction /= 10.0;
    return major + fraction;
}

Vendor GetVendorFromName(const std::string& text)
{
    constexpr std::pair<const char*, Vendor> kNames[] = {
        {"Apple", kVendor_Apple}, {"AMD", kVendor_AMD},       {"Advanced Micro Devices", kVendor_AMD},
        {"Intel", kVendor_Intel}, {"NVIDIA", kVendor_NVIDIA},
    };
    for (const auto& [name, vendor] : kNames) {
        if (text.find(name) != std::string::npos)
            return vendor;
    }
    return kVendor_Other;
}

/// Reads the number in "OpenCL 1.2 and more", whatever the host's locale. False for a text that is too short.
bool ParseOpenCLVersion(const std::string& text, double& version)
{
    constexpr std::string_view kPrefix = "OpenCL";
    if (text.size() < kPrefix.size())
        return false;
    version = 0.0;
    if (text.size() > kPrefix.size())
        std::from_chars(text.data() + kPrefix.size() + 1, text.data() + text.size(), version);
    return true;
}

bool ReadPlatform(cl_platform_id platform, DeviceInfo& info)
{
    if (!ParseOpenCLVersion(GetOpenCLPlatformInfoString(platform, CL_PLATFORM_VERSION), info.mComputeCapability))
        return false;
    info.mPlatformVendor = GetVendorFromName(GetOpenCLPlatformInfoString(platform, CL_PLATFORM_VENDOR));
    if (info.mPlatformVendor == kVendor_NVIDIA)
        return GetDebugBool("ZV.EnableNVIDIAOpenCL", false);
    return info.mPlatformVendor != kVendor_Other;
}

bool ReadFlag(cl_device_id device, cl_device_info name)
{
    cl_bool flag = CL_FALSE;
    return GetOpenCLDeviceInfo(device, name, flag) && flag;
}

bool ReadIdentity(cl_device_id device, DeviceInfo& info)
{
    info.mVendor = GetVendorFromName(GetOpenCLDeviceInfoString(device, CL_DEVICE_VENDOR));
    info.mName = GetOpenCLDeviceInfoString(device, CL_DEVICE_NAME);
    cl_device_type type = 0;
    GetOpenCLDeviceInfo(device, CL_DEVICE_TYPE, type);
    info.mType = type == CL_DEVICE_TYPE_CPU ? kDeviceType_CPU : kDeviceType_GPU;
    return info.mVendor != kVendor_Other && !info.mName.empty() &&
           (type == CL_DEVICE_TYPE_GPU || type == CL_DEVICE_TYPE_CPU) &&
           ParseOpenCLVersion(GetOpenCLDeviceInfoString(device, CL_DEVICE_VERSION), info.mDriverVersion);
}

bool ReadLimits(cl_device_id device, DeviceInfo& info)
{
    return GetOpenCLDeviceInfo(device, CL_DEVICE_MAX_COMPUTE_UNITS, info.mComputeUnits) &&
           GetOpenCLDeviceInfo(device, CL_DEVICE_GLOBAL_MEM_SIZE, info.mTotalMemory) &&
           GetOpenCLDeviceInfo(device, CL_DEVICE_IMAGE2D_MAX_WIDTH, info.mMaxImageWidth) &&
           GetOpenCLDeviceInfo(device, CL_DEVICE_IMAGE2D_MAX_HEIGHT, info.mMaxImageHeight);
}

void ReadFeatures(cl_device_id device, DeviceInfo& info)
{
    if (info.mVendor == kVendor_AMD &&
        !GetOpenCLDeviceInfo(device, CL_DEVICE_SIMD_INSTRUCTION_WIDTH_AMD, info.mInstructionWidth)) {
        info.mInstructionWidth = kOldAMDInstructionWidth;
        GetOpenCLDeviceInfo(device, CL_DEVICE_NATIVE_VECTOR_WIDTH_FLOAT, info.mInstructionWidth);
    }

    std::istringstream extensions(GetOpenCLDeviceInfoString(device, CL_DEVICE_EXTENSIONS));
    for (std::string extension; extensions >> extension;)
        info.mExtensions.insert(extension);

    info.mUnifiedMemory = ReadFlag(device, CL_DEVICE_HOST_UNIFIED_MEMORY);
    const bool isIntegratedGPU = info.mType == kDeviceType_GPU && info.mUnifiedMemory;
    if (isIntegratedGPU && info.mPlatformVendor == kVendor_AMD &&
        moxcore::utility::TotalPhysicalMemory() >= kAmpleHostMemory)
        info.mTotalMemory = kMinimumDeviceMemory;
    info.mZeroCopy =
        (isIntegratedGPU && info.mVendor == kVendor_Intel && info.HasExtension("cl_intel_simultaneous_sharing")) ||
        GetDebugBool("ZV.ForceEnableZeroCopy", false);
}

} // namespace

DevicePtr Device::Create(uint32_t cudaIndex, uint32_t listIndex, int cudaDevice)
{
    DevicePtr device(new Device(cudaIndex, listIndex));
    device->mImpl->mNativeDevice = reinterpret_cast<void*>(static_cast<intptr_t>(cudaDevice));
    DeviceInfo& info = device->mImpl->mInfo;

    int version = kOldestCUDADriverVersion;
    if (CUDA().cuDriverGetVersion && CUDA().cuDriverGetVersion(&version) != CUDA_SUCCESS)
        return {};
    const int driverMajor = version / 1000;
    info.mDriverVersion = driverMajor + version % 100 / 100.0;

    int major = 0;
    int minor = 0;
    if (CUDA().cuDeviceComputeCapability(&major, &minor, cudaDevice) != CUDA_SUCCESS || major == kEmulatedCapability ||
        minor == kEmulatedCapability)
        return {};
    info.mComputeCapability = JoinVersion(major, minor);

    char name[256] = {};
    if (CUDA().cuDeviceGetName(name, sizeof(name) - 1, cudaDevice) != CUDA_SUCCESS) {
        ZV_ASSERT(false, "ZV::Device::Create", "Unknown device name");
        return {};
    }
    info.mName = name;

    size_t memory = 0;
    if (CUDA().cuDeviceTotalMem(&memory, cudaDevice) != CUDA_SUCCESS)
        return {};
    info.mTotalMemory = memory;

    info.mUnifiedMemory = GetCUDADeviceAttribute(cudaDevice, CU_DEVICE_ATTRIBUTE_INTEGRATED) != 0;
    info.mComputeUnits =
        static_cast<uint32_t>(GetCUDADeviceAttribute(cudaDevice, CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT));
    // Textures are bound over linear memory. A driver that does not say leaves the limit to the binding.
    for (const auto& [attribute, limit] :
         {std::pair{CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_LINEAR_WIDTH, &info.mMaxImageWidth},
          std::pair{CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_LINEAR_HEIGHT, &info.mMaxImageHeight}}) {
        if (const int value = GetCUDADeviceAttribute(cudaDevice, attribute); value > 0)
            *limit = static_cast<uint64_t>(value);
    }
    return device;
}

DevicePtr Device::CreateOpenCL(uint32_t openCLIndex, uint32_t listIndex, void* openCLDevice)
{
    DevicePtr device(new Device(openCLIndex, listIndex));
    DeviceInfo& info = device->mImpl->mInfo;
    info.mFramework = kDeviceFramework_OpenCL;

    const auto id = static_cast<cl_device_id>(openCLDevice);
    cl_platform_id platform = nullptr;
    if (!GetOpenCLDeviceInfo(id, CL_DEVICE_PLATFORM, platform) || !ReadFlag(id, CL_DEVICE_AVAILABLE) ||
        !ReadFlag(id, CL_DEVICE_IMAGE_SUPPORT) || !ReadPlatform(platform, info) || !ReadIdentity(id, info) ||
        !ReadLimits(id, info))
        return {};
    ReadFeatures(id, info);

    device->mImpl->mNativePlatform = platform;
    device->mImpl->mNativeDevice = id;
    return device;
}

} // namespace ZV
