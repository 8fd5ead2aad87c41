#include "Device/NativeContext.h"

#include "Device/OpenCLErrorReporter.h"
#include "Drivers/CUDA.h"
#include "Drivers/OpenCL.h"
#include "Support/Diagnostics.h"

#include <CL/cl_gl.h>
#include <moxcore/Immortal.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_set>

namespace ZV {
namespace {

constexpr const char* kSetUpFunction = "ZV::Device::InitializeContextImpl";

/// As many OpenCL devices as one OpenGL context is taken to span.
using SharingDevices = std::array<cl_device_id, 6>;

/// No only when the runtime can be asked, and does not name the device. Otherwise the creation of the context decides.
bool CanShareWithGLContext(const DeviceInfo& info, cl_device_id device, const cl_context_properties* properties)
{
    if (!info.HasExtension("cl_khr_gl_sharing"))
        return true;
    const auto getInfo =
        reinterpret_cast<clGetGLContextInfoKHR_fn>(CL().clGetExtensionFunctionAddress("clGetGLContextInfoKHR"));
    if (!getInfo)
        return true;
    SharingDevices devices{};
    return getInfo(properties, CL_DEVICES_FOR_GL_CONTEXT_KHR, sizeof(devices), devices.data(), nullptr) == CL_SUCCESS &&
           std::find(devices.begin(), devices.end(), device) != devices.end();
}

/// A runtime may answer a request to share with a context on the device that drives the OpenGL context instead.
cl_device_id DeviceOfContext(cl_context context, cl_device_id requested)
{
    SharingDevices devices{};
    if (CL().clGetContextInfo(context, CL_CONTEXT_DEVICES, sizeof(devices), devices.data(), nullptr) != CL_SUCCESS ||
        !devices.front() || std::find(devices.begin(), devices.end(), requested) != devices.end())
        return requested;
    return devices.front();
}

cl_context_properties ToProperty(void* handle)
{
    return reinterpret_cast<cl_context_properties>(handle);
}

/// The CUDA contexts made for a device and not yet destroyed. The driver may give a later context, the library's or
/// another's, the address of one that is gone. The lock also keeps a context from being destroyed while a thread asks
/// whose the one current on it is.
struct MadeContexts
{
    std::mutex mMutex;
    std::unordered_set<void*> mContexts;
};

MadeContexts& GetMadeContexts()
{
    static moxcore::utility::Immortal<MadeContexts> contexts;
    return *contexts;
}

} // namespace

DriverHandle<void*> CreateCUDAContext(DeviceImpl& device, bool tryOpenGL)
{
    const CUdevice ordinal = ToCUDADevice(device.mNativeDevice);
    CUcontext context = nullptr;
    // A device in TCC mode drives no display, and has no OpenGL.
    device.mSharesWithOpenGL = tryOpenGL && GetOpenGLVendor().find("NVIDIA") != std::string::npos &&
                               GetCUDADeviceAttribute(ordinal, CU_DEVICE_ATTRIBUTE_TCC_DRIVER) == 0 &&
                               CUDA().cuGLCtxCreate(&context, CU_CTX_SCHED_YIELD, ordinal) == CUDA_SUCCESS;

    const CUresult result =
        device.mSharesWithOpenGL ? CUDA_SUCCESS : CUDA().cuCtxCreate(&context, CU_CTX_SCHED_YIELD, ordinal);
    ZV_ASSERT(result == CUDA_SUCCESS, kSetUpFunction, "Context creation failure: " << GetCUDAResultName(result));
    if (result != CUDA_SUCCESS)
        return nullptr;
    // Without room in the record, the context is destroyed again.
    DriverHandle<void*> handle = Own(context, [](CUcontext destroyed) {
        MadeContexts& made = GetMadeContexts();
        const std::lock_guard lock(made.mMutex);
        made.mContexts.erase(destroyed);
        CUDA().cuCtxDestroy(destroyed);
    });
    MadeContexts& made = GetMadeContexts();
    const std::lock_guard lock(made.mMutex);
    made.mContexts.insert(context);
    return handle;
}

ContextOwner GetOwnerOfCurrentContext(void* context)
{
    MadeContexts& made = GetMadeContexts();
    const std::lock_guard lock(made.mMutex);
    if (made.mContexts.contains(context))
        return ContextOwner::kDevice;
    // A context that is destroyed while another thread has it current stays current there, and every call in it then
    // fails. This one asks only which device the context is on.
    CUdevice device = 0;
    return CallWithSecondTry(CUDA().cuCtxGetDevice, &device) == CUDA_SUCCESS ? ContextOwner::kOther
                                                                             : ContextOwner::kNone;
}

DriverHandle<void*> CreateOpenCLContext(DeviceImpl& device, bool tryOpenGL)
{
    const auto id = static_cast<cl_device_id>(device.mNativeDevice.load());
    cl_int result = CL_INVALID_VALUE;
    const auto create = [&](const cl_context_properties* properties) {
        void* serialNumber = reinterpret_cast<void*>(device.mSerialNumber);
        return Own(CL().clCreateContext(properties, 1, &id, OpenCLErrorReporter::Report, serialNumber, &result),
                   CL().clReleaseContext);
    };

    const OpenGLHandles& openGL = device.mContext.mOpenGL;
    const cl_context_properties sharing[] = {CL_CONTEXT_PLATFORM,
                                             ToProperty(device.mNativePlatform),
                                             CL_GL_CONTEXT_KHR,
                                             ToProperty(openGL.mContext),
                                             kOpenCLDeviceContextProperty,
                                             ToProperty(openGL.mDeviceContext),
                                             0};
    DriverHandle<cl_context> context;
    if (tryOpenGL && openGL.mContext && CanShareWithGLContext(device.mInfo, id, sharing))
        context = create(sharing);
    device.mSharesWithOpenGL = context != nullptr;
    if (context) {
        device.mNativeDevice = DeviceOfContext(context.get(), id);
        return context;
    }

    const cl_context_properties plain[] = {CL_CONTEXT_PLATFORM, ToProperty(device.mNativePlatform), 0};
    context = create(plain);
    if (!context) {
        ZV_TRACE("Zuraver", 0,
                 "Warning: CL/GL sharing not available.  Try switching primary display to device running OpenCL for "
                 "best performance.");
    }
    ZV_ASSERT(result == CL_SUCCESS, kSetUpFunction, "Context creation failure: " << GetOpenCLResultName(result));
    return context;
}

} // namespace ZV
