// Setting a device's context up, and taking it down.

#include "Device/DeviceContext.h"

#include "Device/DeviceImpl.h"
#include "Device/DeviceLockSuspension.h"
#include "Device/NativeContext.h"
#include "Queue/CUDACommandQueue.h"
#include "Queue/OpenCLCommandQueue.h"
#include "Support/Diagnostics.h"
#include "Support/Settings.h"
#include "Zuraver/FrameCache.h"

#include <KRT/Headless.h>
#include <moxcore/SystemInfo.h>

namespace ZV {
namespace {

constexpr uint64_t kMaxCountedHostMemory = uint64_t{20} << 30;
constexpr size_t kMaxHostFrameCache = size_t{256} << 20;
constexpr int kDefaultHostPoolPercent = 10;

bool ReadProfilingSetting()
{
    return GetDebugBool("ZV.ProfileKernels", false) && GetDebugBool("EnableDogEars", false);
}

/// A headless host is likely to share the device with others, and takes less of it.
PoolLimits GetDevicePoolLimits(uint64_t totalMemory)
{
    const auto share = [&](float fraction) { return static_cast<size_t>(static_cast<float>(totalMemory) * fraction); };
    const bool isHeadless = KRT::GetIsHeadless();
    return {share(0.2f), share(isHeadless ? 0.4f : 0.5f), share(isHeadless ? 0.6f : 0.75f), true};
}

/// A share of the machine's memory, as far as it counts. A negative share or one beyond the machine gives way to the
/// default.
uint64_t GetHostHardLimit()
{
    constexpr uint64_t kWhole = 100;
    const uint64_t physicalMemory = moxcore::utility::TotalPhysicalMemory();
    const uint64_t counted = std::min(physicalMemory, kMaxCountedHostMemory);
    // In two parts, since the whole product can exceed 64 bits.
    const auto share = [&](uint64_t percent) {
        return counted / kWhole * percent + counted % kWhole * percent / kWhole;
    };

    const int percent = GetDebugInt("ZV.HostPoolFactor", kDefaultHostPoolPercent);
    if (percent >= 0 && share(static_cast<uint64_t>(percent)) <= physicalMemory)
        return share(static_cast<uint64_t>(percent));
    ZV_TRACE("Zuraver", 0,
             "ZV.HostPoolFactor of " << percent << " gives no sensible limit, so " << kDefaultHostPoolPercent
                                     << " is used");
    return share(kDefaultHostPoolPercent);
}

PoolLimits GetHostPoolLimits()
{
    PoolLimits limits;
    limits.mHard = GetHostHardLimit();
    limits.mSoft = limits.mHard / 2;
    limits.mFrameCache =
        GetDebugBool("ZV.UseHostFrameCache", true) ? std::min(limits.mHard / 4, kMaxHostFrameCache) : 0;
    limits.mLazyFrameCachePurge = GetDebugBool("ZV.LazyHostCachePurge", true);

    constexpr size_t kMegabyte = 1000000;
    ZV_TRACE("ZV.PoolSize", 6,
             "Host Pool Size: " << limits.mHard / kMegabyte << ";" << limits.mSoft / kMegabyte << ";"
                                << limits.mFrameCache / kMegabyte);
    return limits;
}

bool UsesHostOpenGL(const DeviceImpl& impl)
{
    return impl.mHostOpenGL.mContext && impl.mHostOpenGL.mDeviceContext;
}

DriverQueuePtr CreateQueue(const DeviceImpl& impl)
{
    const DriverHandle<void*>& context = impl.mContext.mNative;
    if (impl.mInfo.mFramework == kDeviceFramework_CUDA)
        return CUDACommandQueue::Create(boost::static_pointer_cast<CUctx_st>(context), impl.mProfilesKernels);
    return OpenCLCommandQueue::Create(static_cast<cl_device_id>(impl.mNativeDevice.load()),
                                      static_cast<cl_context>(context.get()), impl.mProfilesKernels);
}

template <typename Visit>
void ForEachMemoryManager(const DeviceImpl& impl, Visit visit)
{
    for (const PooledMemoryManagerPtr& manager : {impl.mContext.mDeviceMemory, impl.mContext.mHostMemory}) {
        if (manager)
            visit(*manager);
    }
}

void PurgeMemory(const DeviceImpl& impl)
{
    ForEachMemoryManager(impl, [](MemoryManager& manager) {
        ZV_CALL_GUARDED("ZV::Device::TerminateContext", [&] { manager.Purge(kPurgeEverything); });
    });
}

/// Decoders hold the reservation while they work through their requests, and give those up on a complete purge. For as
/// long as this lasts no new one starts, so the teardown's own purge never has to let go of the device.
class ReservationHoldersDismissed
{
public:
    explicit ReservationHoldersDismissed(Device& device) : mImpl(device.GetImpl())
    {
        const ExclusiveAccess access(device);
        ++mImpl.mTeardownCount;
        PurgeMemory(mImpl);
    }
    ReservationHoldersDismissed(const ReservationHoldersDismissed&) = delete;
    ReservationHoldersDismissed& operator=(const ReservationHoldersDismissed&) = delete;
    ~ReservationHoldersDismissed() { --mImpl.mTeardownCount; }

private:
    DeviceImpl& mImpl;
};

/// Both kinds of job need the device, so the caller does not hold it.
void StopBackgroundJobs(DeviceImpl& impl)
{
    if (const auto preload = impl.mModules.StopPreloading())
        preload->Flush();

    impl.mEventPoller.Stop();
    impl.mEventPoller.ReleaseExecutors();
    std::unique_lock lock(impl.mExecutorMutex);
    const auto executor = std::exchange(impl.mExecutor, nullptr);
    lock.unlock();
    if (executor) {
        executor->Terminate();
        executor->Flush();
    }
}

/// Takes down whatever the set-up has made. Unless `isFinal`, the memory managers and the pending event callbacks stay
/// for the next context. A frame or event that is still held keeps the native context alive until it goes. The caller
/// holds the reservation and the exclusive access.
void TearDown(DeviceImpl& impl, bool isFinal)
{
    impl.mDeviceMemoryMonitor.Unregister();
    impl.mHostMemoryMonitor.Unregister();
    if (isFinal)
        ForEachMemoryManager(impl, [](MemoryManager& manager) { manager.GetFrameCache().SetLimit(0); });
    PurgeMemory(impl);
    if (impl.mContext.mQueue)
        impl.mContext.mQueue->Finish();

    impl.mHasContext = false;
    if (isFinal) {
        impl.mIsTerminated = true;
        impl.mEventPoller.DropPending();
    }
    impl.mPerDeviceValues.Close();
    if (isFinal)
        impl.mLifelongValues.Close();

    ForEachMemoryManager(impl, [](PooledMemoryManager& manager) { manager.SetContext({}); });
    if (isFinal) {
        impl.Write(&DeviceContext::mDeviceMemory, nullptr);
        impl.Write(&DeviceContext::mHostMemory, nullptr);
    }
    impl.mModules.UnloadAll();
    impl.Write(&DeviceContext::mQueue, nullptr);
    impl.Write(&DeviceContext::mNative, nullptr);

    if (!UsesHostOpenGL(impl)) {
        DestroyOffscreenOpenGLContext(impl.mContext.mOpenGL);
        impl.Write(&DeviceContext::mOpenGL, {});
    }
}

} // namespace

void Device::InitializeContext(bool hostMode, void* hostGLContext, void* hostDC)
{
    const Reservation reservation(*this, Reservation::kExclusive);
    const ExclusiveAccess access(*this);
    mImpl->mHostOpenGL = {hostGLContext, hostDC};
    if (UsesHostOpenGL(*mImpl))
        mImpl->Write(&DeviceContext::mOpenGL, mImpl->mHostOpenGL);
    mImpl->mLifelongValues.Open();
    InitializeContextImpl();
    if (hostMode && HasContext())
        mImpl->mModules.EnablePreloading(
            moxcore::threads::CreateSubExecutor(moxcore::threads::CreateCPUBoundExecutor()));
}

void Device::InitializeContextImpl()
{
    DeviceImpl& impl = *mImpl;
    impl.mProfilesKernels = ReadProfilingSetting();
    ++impl.mContextGeneration;

    // Only the first device of a framework works with OpenGL.
    const bool isFirst = !GetPrimaryDevice(GetFramework());
    if (isFirst && !UsesHostOpenGL(impl))
        impl.Write(&DeviceContext::mOpenGL, CreateOffscreenOpenGLContext(impl.mHostOpenGL.mContext));

    const bool isCUDA = GetFramework() == kDeviceFramework_CUDA;
    impl.Write(&DeviceContext::mNative, isCUDA ? CreateCUDAContext(impl, isFirst) : CreateOpenCLContext(impl, isFirst));
    if (impl.mContext.mNative)
        impl.Write(&DeviceContext::mQueue, CreateQueue(impl));

    if (impl.mContext.mQueue) {
        if (!impl.mContext.mDeviceMemory) {
            impl.Write(&DeviceContext::mDeviceMemory,
                       CreateDeviceMemoryManager(GetFramework(), GetDevicePoolLimits(impl.mInfo.mTotalMemory)));
            impl.Write(&DeviceContext::mHostMemory, CreateHostMemoryManager(GetFramework(), GetHostPoolLimits()));
        }
        const PoolContext poolContext{impl.mContext.mNative, impl.mContext.mQueue,
                                      !isCUDA && GetWGL_INTEL_cl_sharing_info_OffscreenGL().mValid};
        ForEachMemoryManager(impl, [&](PooledMemoryManager& manager) { manager.SetContext(poolContext); });
        impl.mPerDeviceValues.Open();
        impl.mHasContext = true;
    }
    ReleaseCurrentOpenGLContext();

    if (!impl.mHasContext)
        TearDown(impl, false);
    impl.mIsInitialized = impl.mHasContext.load();
}

void Device::TerminateContext()
{
    const DeviceLockSuspension suspension(*this);
    StopBackgroundJobs(*mImpl);
    const ReservationHoldersDismissed dismissed(*this);

    const Reservation reservation(*this, Reservation::kExclusive);
    const ExclusiveAccess access(*this);
    TearDown(*mImpl, true);
}

void Device::ResetDebugFlags()
{
    const auto mustChange = [this] { return HasContext() && ReadProfilingSetting() != ProfilesKernels(); };
    if (!mustChange())
        return;

    const DeviceLockSuspension suspension(*this);
    const ReservationHoldersDismissed dismissed(*this);

    const Reservation reservation(*this, Reservation::kExclusive);
    const ExclusiveAccess access(*this);
    if (mustChange()) {
        TearDown(*mImpl, false);
        InitializeContextImpl();
    }
}

DriverQueue& GetDriverQueue(const Device& device)
{
    return *device.GetImpl().mContext.mQueue;
}

DriverHandle<void*> ShareContext(const Device& device)
{
    return device.GetImpl().Read(&DeviceContext::mNative);
}

bool MakeRoomInDeviceMemory(const Device& device, size_t bytes)
{
    const PooledMemoryManagerPtr memory = device.GetImpl().Read(&DeviceContext::mDeviceMemory);
    return memory && memory->MakeRoom(bytes);
}

bool IsBeingTornDown(const Device& device)
{
    return device.GetImpl().mTeardownCount > 0;
}

void SettleForExit(Device& device)
{
    device.GetImpl().mEventPoller.Stop();
    if (const auto preload = device.GetImpl().mModules.StopPreloading())
        preload->Flush();

    // An OpenCL runtime may be compiling a kernel for its first launch. Its queues can be waited for from any thread.
    const DriverQueuePtr queue = device.GetImpl().Read(&DeviceContext::mQueue);
    if (queue && device.GetFramework() == kDeviceFramework_OpenCL)
        queue->Finish();
}

} // namespace ZV
