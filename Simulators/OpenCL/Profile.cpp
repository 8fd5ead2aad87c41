#include "Profile.h"

#include "Simulation/Simulation.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace OpenCLSimulator {
namespace {

constexpr cl_ulong kGiB = cl_ulong{1} << 30;
constexpr std::string_view kIntel = "Intel(R) Corporation";
constexpr std::string_view kAMD = "Advanced Micro Devices, Inc.";
constexpr std::string_view kNVIDIA = "NVIDIA Corporation";
constexpr std::string_view kCommonExtensions = "cl_khr_icd cl_khr_byte_addressable_store cl_khr_gl_sharing ";

// clang-format off
constexpr std::array<Profile, 5> kProfiles{{
    // key         platform vendor   name                              own extensions                   memory    units unified SIMD buffer image
    {"intel",      kIntel,  kIntel,  "Simulated Intel discrete GPU",   "",                              4 * kGiB, 96, false, false, 128, 16},
    {"integrated", kIntel,  kIntel,  "Simulated Intel integrated GPU", "cl_intel_simultaneous_sharing", 2 * kGiB, 24, true,  false, 128, 4},
    {"amd",        kAMD,    kAMD,    "Simulated AMD GPU",              "cl_amd_device_attribute_query", 4 * kGiB, 36, false, true,  256, 256},
    {"nvidia",     kNVIDIA, kNVIDIA, "Simulated NVIDIA OpenCL GPU",    "cl_nv_compiler_options",        4 * kGiB, 16, false, false, 512, 0},
    {"oclgrind",   kIntel,  kIntel,  "Simulated Intel GPU (Oclgrind)", "",                              4 * kGiB, 96, false, false, 128, 16},
}};
// clang-format on

std::array<Device, 6> devices;

} // namespace

const Profile& GetProfile()
{
    const std::string joined = Simulation::GetText("PROFILE");
    for (size_t start = 0; start < joined.size();) {
        const size_t end = std::min(joined.find('+', start), joined.size());
        for (const Profile& profile : kProfiles) {
            if (joined.compare(start, end - start, profile.mKey) == 0)
                return profile;
        }
        start = end + 1;
    }
    return kProfiles.front();
}

size_t Device::Count()
{
    return std::clamp<int64_t>(Simulation::GetNumber("OPENCL_DEVICES", 1), 0, devices.size());
}

Device& Device::At(size_t index)
{
    return devices.at(index);
}

Device* Device::Find(cl_device_id handle)
{
    const auto found = std::find_if(devices.begin(), devices.end(), [&](Device& d) { return d.Handle() == handle; });
    return found == devices.end() ? nullptr : &*found;
}

std::string Device::Text(std::string_view name, std::string_view fallback) const
{
    const std::string setting = "OPENCL_" + std::string(name);
    return Simulation::GetText(setting + '_' + std::to_string(this - devices.data()),
                               Simulation::GetText(setting, fallback));
}

int64_t Device::Number(std::string_view name, int64_t fallback) const
{
    const std::string text = Text(name, {});
    return text.empty() ? fallback : std::strtoll(text.c_str(), nullptr, 0);
}

cl_uint Device::ImageAlignment() const
{
    return Number("IMAGES_OVER_BUFFERS", true) ? Number("IMAGE_ALIGNMENT", GetProfile().mImageAlignment) : 0;
}

std::string Device::Extensions() const
{
    std::string extensions(kCommonExtensions);
    if (ImageAlignment() != 0)
        extensions += "cl_khr_image2d_from_buffer ";
    return Text("EXTENSIONS", extensions.append(GetProfile().mExtensions));
}

} // namespace OpenCLSimulator
