// Who the simulated devices claim to be: a profile, overlaid by the settings that README.md lists.
#pragma once

#include <CL/cl.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace OpenCLSimulator {

struct Profile
{
    std::string_view mKey;
    std::string_view mPlatformVendor;
    std::string_view mVendor;
    std::string_view mName;
    std::string_view mExtensions;
    cl_ulong mMemory;
    cl_uint mComputeUnits;
    bool mUnifiedMemory;
    bool mHasSIMDWidth;
    cl_uint mBufferAlignment; ///< of a sub-buffer's origin, in bytes
    cl_uint mImageAlignment;  ///< of the rows and the start of an image over a buffer, in pixels; 0: no such images
};

/// The first OpenCL profile in the setting PROFILE, or `intel` when it names none.
const Profile& GetProfile();

/// One of the simulated devices. All of them run on the runtime's one device.
class Device
{
public:
    /// The devices that the platform has at the moment are those below this index.
    static size_t Count();
    static Device& At(size_t index);

    /// Null when the handle is not a simulated device's.
    static Device* Find(cl_device_id handle);

    cl_device_id Handle() { return reinterpret_cast<cl_device_id>(this); }

    /// The setting OPENCL_<name>_<index of this device>, or else OPENCL_<name>.
    std::string Text(std::string_view name, std::string_view fallback) const;
    int64_t Number(std::string_view name, int64_t fallback) const;

    cl_device_type Type() const { return Number("TYPE", CL_DEVICE_TYPE_GPU); }
    cl_ulong Memory() const { return Number("MEMORY", GetProfile().mMemory); }
    bool IsAvailable() const { return Number("AVAILABLE", true) != 0; }
    bool HasUnifiedMemory() const { return Number("UNIFIED_MEMORY", GetProfile().mUnifiedMemory) != 0; }
    bool SharesWithOpenGL() const { return Number("GL_SHARING", false) != 0; }

    /// As Profile::mImageAlignment.
    cl_uint ImageAlignment() const;
    std::string Extensions() const;
};

} // namespace OpenCLSimulator
