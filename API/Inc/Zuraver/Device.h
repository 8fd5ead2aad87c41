// Devices, the list of them, and the rules for sharing one between threads.
#pragma once

#include "Zuraver/Types.h"

#include <moxcore/Executor.h>

#include <limits>
#include <set>
#include <string>
#include <string_view>

namespace ZV {

struct DeviceImpl;

/// What discovery found out about a device. It never changes.
struct DeviceInfo
{
    uint32_t mFrameworkIndex = 0; ///< Position among the devices of the same framework.
    uint32_t mListIndex = 0;      ///< What GetDevice takes.
    DeviceFramework mFramework = kDeviceFramework_CUDA;
    DeviceType mType = kDeviceType_GPU;
    Vendor mVendor = kVendor_NVIDIA;
    Vendor mPlatformVendor = kVendor_NVIDIA;
    std::string mName;
    double mComputeCapability = -1.0; ///< CUDA: major.minor. OpenCL: the platform's OpenCL version.
    double mDriverVersion = -1.0;     ///< CUDA: major.minor. OpenCL: the device's OpenCL version.
    uint64_t mTotalMemory = 0;        ///< In bytes.
    uint32_t mInstructionWidth = 1;   ///< The SIMD instruction width of an AMD device.
    uint32_t mComputeUnits = 0;
    /// The largest picture that the device's textures hold, in pixels: OpenCL's 2-D images, or CUDA's textures over
    /// linear memory.
    uint64_t mMaxImageWidth = std::numeric_limits<uint64_t>::max();
    uint64_t mMaxImageHeight = std::numeric_limits<uint64_t>::max();
    bool mUnifiedMemory = false; ///< The device is integrated: it shares its memory with the host.
    bool mZeroCopy = false;
    std::set<std::string, std::less<>> mExtensions; ///< OpenCL only.

    bool HasExtension(std::string_view name) const { return mExtensions.contains(name); }
    bool SupportsHalfFloats() const { return mVendor != kVendor_AMD || mInstructionWidth == 1; }
};

/// The entry points of the OpenGL extension WGL_INTEL_cl_sharing.
struct WGL_INTEL_cl_sharing_info
{
    void* mTexture2DFromCLImage = nullptr;
    void* mAcquireCLObjects = nullptr;
    void* mReleaseCLObjects = nullptr;
    bool mValid = false; ///< All three were found.
};

/// One CUDA or OpenCL device. Every member is safe from any thread unless it says otherwise.
///
/// Whoever enqueues work, allocates from the pools or looks up a module holds the exclusive access. Whoever needs the
/// context to stay as it is for longer holds the reservation. A thread that takes both takes the reservation first.
class Device
{
public:
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ZV_API ~Device();

    ZV_API const DeviceInfo& GetInfo() const;
    DeviceFramework GetFramework() const { return GetInfo().mFramework; }

    /// Whether the last attempt to give the device a context worked. It stays set after Terminate.
    ZV_API bool IsInitialized() const;
    ZV_API bool IsTerminated() const;
    /// Whether the device can do work now. Without a context its handles are null, and its queue and managers empty.
    ZV_API bool HasContext() const;
    /// Counts the contexts that this device object has had. Native objects of an earlier one must not be used.
    ZV_API uint64_t GetContextGeneration() const;
    /// Whether the context was made for OpenGL interop.
    ZV_API bool SharesWithOpenGL() const;
    /// Whether the queue was made for timing kernels.
    ZV_API bool ProfilesKernels() const;

    /// A CUcontext or a cl_context.
    ZV_API void* GetContextHandle() const;
    /// A CUDA ordinal or a cl_device_id.
    ZV_API void* GetDeviceHandle() const;
    /// A cl_platform_id; null on CUDA.
    ZV_API void* GetPlatformHandle() const;
    /// The device's own offscreen OpenGL context, or the one that the host handed over.
    ZV_API void* GetOffscreenOpenGLContextHandle() const;
    ZV_API void* GetOffscreenOpenGLDeviceHandle() const;
    /// Needs an OpenGL context current on the calling thread.
    ZV_API WGL_INTEL_cl_sharing_info GetWGL_INTEL_cl_sharing_info_OffscreenGL() const;

    ZV_API CommandQueuePtr GetCommandQueue() const;
    ZV_API MemoryManagerPtr GetDeviceMemoryManager() const;
    ZV_API MemoryManagerPtr GetHostMemoryManager() const;

    /// Blocks until the calling thread holds the device, and makes a CUDA device's context current. Recursive. Where
    /// that replaced a context that the library did not make, or that of another device that the thread holds, the
    /// release of the same level makes that one current again; otherwise the device's context stays current after the
    /// release.
    ZV_API void AcquireExclusiveAccess();
    /// Gives up one level. A release by a thread that holds none raises an assertion and changes nothing.
    ZV_API void ReleaseExclusiveAccess();
    ZV_API bool CurrentThreadHasExclusiveAccess() const;

    /// A reader-writer lock apart from the exclusive access. Tearing the context down takes it exclusively. A shared
    /// hold waits only for an exclusive one that is held, so shared holds may nest. An exclusive one never nests.
    ZV_API void AcquireReservation(bool exclusive);
    /// Releasing a hold that the calling thread does not have raises an assertion and changes nothing.
    ZV_API void ReleaseReservation(bool exclusive);

    /// The serial executor that polls the device's events, made on first use. Terminate stops it, whoever made it.
    ZV_API boost::shared_ptr<moxcore::threads::AsyncThreadedExecutor> GetExecutor();
    /// The polling moves to `executor`, or to a new one when that is empty. The previous one is not stopped. The
    /// polling keeps a reference to it until no pass of its own runs there any more.
    ZV_API void SetExecutor(const boost::shared_ptr<moxcore::threads::AsyncThreadedExecutor>& executor);

    /// The CUmodule or cl_program of that name, loaded on first use and owned by the device; null when there is none.
    /// The path of a source file names the module of its title. The caller holds the exclusive access.
    ZV_API void* FindModule(std::string name);

    /// Reads the profiling settings again, and when they have changed replaces the context. The pixels of frames made
    /// before then are out of the new context's reach, and the monitor pages are gone until the next Initialize. The
    /// caller does not hold a shared reservation.
    ZV_API void ResetDebugFlags();

    // The rest is for the library's own use, and is not exported.

    /// Both question the driver, and give an empty pointer for a device that is of no use.
    static DevicePtr Create(uint32_t cudaIndex, uint32_t listIndex, int cudaDevice);
    static DevicePtr CreateOpenCL(uint32_t openCLIndex, uint32_t listIndex, void* openCLDevice);

    void InitializeContext(bool hostMode, void* hostGLContext, void* hostDC);
    /// Takes the device down for good, once its other users have let go of it.
    void TerminateContext();

    /// Whether an error that the OpenCL runtime reports raises an assertion. Returns the setting as it was.
    bool SetOpenCLErrorAssertions(bool enabled);

    DeviceImpl& GetImpl() const { return *mImpl; }

private:
    Device(uint32_t frameworkIndex, uint32_t listIndex);
    void InitializeContextImpl();

    const boost::shared_ptr<DeviceImpl> mImpl;
};

/// Holds a device's exclusive access for a scope.
class ExclusiveAccess
{
public:
    explicit ExclusiveAccess(Device& device) : mDevice(device) { mDevice.AcquireExclusiveAccess(); }
    ExclusiveAccess(const ExclusiveAccess&) = delete;
    ExclusiveAccess& operator=(const ExclusiveAccess&) = delete;
    ~ExclusiveAccess() { mDevice.ReleaseExclusiveAccess(); }

private:
    Device& mDevice;
};

/// Holds a device's reservation for a scope.
class Reservation
{
public:
    enum Mode
    {
        kShared,
        kExclusive,
    };

    Reservation(Device& device, Mode mode) : mDevice(device), mExclusive(mode == kExclusive)
    {
        mDevice.AcquireReservation(mExclusive);
    }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation() { mDevice.ReleaseReservation(mExclusive); }

private:
    Device& mDevice;
    bool mExclusive;
};

/// The number of listed devices: CUDA's first, then OpenCL's with discrete memory, then OpenCL's integrated ones.
/// Devices that missed the requirements are listed too.
ZV_API unsigned GetDeviceCount();

/// Empty past the end of the list.
ZV_API DevicePtr GetDevice(unsigned listIndex);

/// The first device of a framework that got a context; empty when none did.
ZV_API DevicePtr GetPrimaryDevice(DeviceFramework framework);

} // namespace ZV
