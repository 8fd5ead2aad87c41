// The platform, its devices and their contexts.
#include "Bodies.h"
#include "Simulation/Simulation.h"

#include <algorithm>

namespace OpenCLSimulator {
namespace {

// Answers the application's questions about the platform and its devices, and makes contexts on
// them. Each function runs as the body of an entry point, after the handles among its arguments
// were checked; it fails by throwing or by returning a code. What is simulated comes from the
// profile, the Device objects or the context's record, and other queries go on to the runtime,
// with its own platform or device in place of the application's. CreateContext fills the record
// that GetContextInfo later reads through the call.
constexpr std::string_view kVersion = "OpenCL 1.2 simulated";
constexpr cl_uint kBitsPerByte = 8;

// AMD's older devices, which have no half floats, are known by their vector instructions.
constexpr cl_uint kScalarWidth = 1;
constexpr cl_uint kVectorWidth = 4;

// A null platform passes. CreateContext relies on this, as it hands over 0 when the property list
// names no platform.
void CheckPlatform(cl_platform_id platform)
{
    if (platform && platform != GetRuntime().mPlatform)
        throw Misuse{CL_INVALID_PLATFORM, "not a platform"};
}

template <typename Predicate>
std::vector<cl_device_id> DevicesWhere(Predicate predicate)
{
    std::vector<cl_device_id> handles;
    for (size_t i = 0, count = Device::Count(); i < count; ++i) {
        if (predicate(Device::At(i)))
            handles.push_back(Device::At(i).Handle());
    }
    return handles;
}

std::optional<cl_context_properties> FindProperty(const cl_context_properties* properties, cl_context_properties name)
{
    // The list holds pairs of name and value and ends with a single zero where the next name would
    // be. A null list counts as empty. An absent name gives an empty optional, which CreateContext
    // tells apart from a property whose value is 0.
    for (; properties && *properties; properties += 2) {
        if (*properties == name)
            return properties[1];
    }
    return {};
}

std::vector<cl_context_properties> CopyProperties(const cl_context_properties* properties)
{
    if (!properties)
        return {};
    const cl_context_properties* last = properties;
    while (*last)
        last += 2;
    // The closing zero is copied too: for {A, a, B, b, 0} `last` stops at index 4 and five
    // elements are kept. A list of only the zero gives one element, and a null list none.
    return {properties, last + 1};
}

} // namespace

cl_int GetPlatformInfo(Call&, cl_platform_id platform, cl_platform_info name, size_t room, void* value, size_t* size)
{
    CheckPlatform(platform);
    const Answer answer{room, value, size};
    switch (name) {
    case CL_PLATFORM_NAME:
        return answer.Text("Simulated OpenCL");
    case CL_PLATFORM_VENDOR:
        return answer.Text(Simulation::GetText("OPENCL_PLATFORM_VENDOR", GetProfile().mPlatformVendor));
    case CL_PLATFORM_VERSION:
        return answer.Text(Simulation::GetText("OPENCL_PLATFORM_VERSION", kVersion));
    default:
        // The runtime's own platform is passed, since the application may have given null.
        return GetRuntime().clGetPlatformInfo(GetRuntime().mPlatform, name, room, value, size);
    }
}

cl_int GetDeviceIDs(Call&, cl_platform_id platform, cl_device_type type, cl_uint room, cl_device_id* devices,
                    cl_uint* count)
{
    CheckPlatform(platform);
    // With an array there has to be room for at least one device; without one, the count is the
    // only thing left to ask for.
    if (devices ? room == 0 : !count)
        return CL_INVALID_VALUE;
    // CL_DEVICE_TYPE_DEFAULT alone also selects the first device, whatever its type. The type is
    // compared as a whole, so default combined with other bits does not do so.
    const auto found = DevicesWhere([&](const Device& device) {
        return (device.Type() & type) != 0 || (type == CL_DEVICE_TYPE_DEFAULT && &device == &Device::At(0));
    });
    // The array takes what fits, while the count tells of all matches: with three found and room
    // for two, two handles are written and the count is 3.
    if (devices)
        std::copy_n(found.begin(), std::min<size_t>(room, found.size()), devices);
    if (count)
        *count = found.size();
    // By now the count has been written, so an application that finds nothing reads 0 along with
    // the code.
    return found.empty() ? CL_DEVICE_NOT_FOUND : CL_SUCCESS;
}

cl_int GetDeviceInfo(Call& call, cl_device_id handle, cl_device_info name, size_t room, void* value, size_t* size)
{
    const Device& device = call.Use(handle);
    const Profile& profile = GetProfile();
    const Answer answer{room, value, size};
    switch (name) {
    case CL_DEVICE_NAME:
        return answer.Text(device.Text("NAME", profile.mName));
    case CL_DEVICE_VENDOR:
        return answer.Text(device.Text("VENDOR", profile.mVendor));
    case CL_DEVICE_VERSION:
        return answer.Text(device.Text("VERSION", kVersion));
    case CL_DRIVER_VERSION:
        return answer.Text(device.Text("DRIVER_VERSION", "1.0"));
    case CL_DEVICE_EXTENSIONS:
        return answer.Text(device.Extensions());
    case CL_DEVICE_TYPE:
        return answer.Value<cl_device_type>(device.Type());
    case CL_DEVICE_AVAILABLE:
        return answer.Value<cl_bool>(device.IsAvailable());
    case CL_DEVICE_IMAGE_SUPPORT:
        return answer.Value<cl_bool>(device.Number("IMAGE_SUPPORT", true) != 0);
    case CL_DEVICE_HOST_UNIFIED_MEMORY:
        return answer.Value<cl_bool>(device.HasUnifiedMemory());
    case CL_DEVICE_MAX_COMPUTE_UNITS:
        return answer.Value<cl_uint>(device.Number("COMPUTE_UNITS", profile.mComputeUnits));
    case CL_DEVICE_GLOBAL_MEM_SIZE:
    case CL_DEVICE_MAX_MEM_ALLOC_SIZE:
        return answer.Value<cl_ulong>(device.Memory());
    case CL_DEVICE_MEM_BASE_ADDR_ALIGN:
        // The profile holds bytes but this query is answered in bits, so 128 bytes become 1024.
        return answer.Value<cl_uint>(profile.mBufferAlignment * kBitsPerByte);
    case CL_DEVICE_IMAGE_PITCH_ALIGNMENT:
    case CL_DEVICE_IMAGE_BASE_ADDRESS_ALIGNMENT:
        // Thrown as a Refusal because a returned code would go through Check, which can turn it
        // into a Misuse and so a violation. Asking about an extension that the device lacks is no
        // fault.
        if (device.ImageAlignment() == 0)
            throw Refusal{CL_INVALID_VALUE};
        return answer.Value<cl_uint>(device.ImageAlignment());
    case CL_DEVICE_SIMD_INSTRUCTION_WIDTH_AMD:
        if (!profile.mHasSIMDWidth)
            throw Refusal{CL_INVALID_VALUE};
        [[fallthrough]];
    case CL_DEVICE_NATIVE_VECTOR_WIDTH_FLOAT:
        // Both queries share this answer: 1 for a device with half floats, 4 for one without.
        return answer.Value<cl_uint>(device.Number("HALF_FLOATS", true) ? kScalarWidth : kVectorWidth);
    default:
        // Asking is how an application finds out whether a driver knows a query.
        if (const cl_int code = GetRuntime().clGetDeviceInfo(GetRuntime().mDevice, name, room, value, size))
            throw Refusal{code};
        return CL_SUCCESS;
    }
}

cl_int GetGLContextInfo(Call&, const cl_context_properties* properties, cl_gl_context_info name, size_t room,
                        void* value, size_t* size)
{
    auto devices = DevicesWhere([](const Device& device) { return device.SharesWithOpenGL(); });
    // A context property of 0 is treated like a missing one. The test for an empty list also has
    // to come before the resize below, which would otherwise add a null handle.
    if (devices.empty() || !FindProperty(properties, CL_GL_CONTEXT_KHR).value_or(0))
        return CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR;
    if (name == CL_CURRENT_DEVICE_FOR_GL_CONTEXT_KHR)
        devices.resize(1);
    else if (name != CL_DEVICES_FOR_GL_CONTEXT_KHR)
        return CL_INVALID_VALUE;
    return Answer{room, value, size}.List(devices);
}

cl_context CreateContext(Call& call, const cl_context_properties* properties, cl_uint count,
                         const cl_device_id* devices, Notification notify, void* userData)
{
    call.UseDevices(count, devices);
    Device& device = call.Use(*devices);
    CheckPlatform(reinterpret_cast<cl_platform_id>(FindProperty(properties, CL_CONTEXT_PLATFORM).value_or(0)));
    if (!device.IsAvailable())
        throw Refusal{CL_DEVICE_NOT_AVAILABLE};
    // No OpenGL property at all is fine. If there is one, it must be nonzero and the device must
    // be able to share.
    if (const auto gl = FindProperty(properties, CL_GL_CONTEXT_KHR); gl && !(*gl && device.SharesWithOpenGL()))
        throw Refusal{CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR};

    // Set before the runtime is called, because the entry point afterwards makes the record of the
    // new handle with NewRecord, which takes its context from the call. If the creation throws,
    // the record goes away with the call.
    call.mContext = std::make_shared<Context>();
    call.mContext->mDevice = &device;
    call.mContext->mProperties = CopyProperties(properties);
    call.mContext->mNotify = notify;
    call.mContext->mNotifyData = userData;
    // The runtime gets its own device, and neither the properties nor the callback, which stay in
    // the record.
    return Create(GetRuntime().clCreateContext, nullptr, 1, &GetRuntime().mDevice, nullptr, nullptr);
}

cl_int GetContextInfo(Call& call, cl_context context, cl_context_info name, size_t room, void* value, size_t* size)
{
    const Answer answer{room, value, size};
    switch (name) {
    case CL_CONTEXT_DEVICES:
        // The runtime would name its own device here, a handle the application has never been
        // given.
        return answer.Value<cl_device_id>(call.mContext->mDevice->Handle());
    case CL_CONTEXT_PROPERTIES:
        return answer.List(call.mContext->mProperties);
    default:
        return GetRuntime().clGetContextInfo(context, name, room, value, size);
    }
}

} // namespace OpenCLSimulator
