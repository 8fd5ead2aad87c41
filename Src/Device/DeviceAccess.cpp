#include "Device/DeviceImpl.h"
#include "Device/DeviceLockSuspension.h"
#include "Drivers/CUDA.h"
#include "Support/Diagnostics.h"

#include <moxcore/Threads.h>

namespace ZV {
namespace {

void MakeCurrent(CUcontext context)
{
    CUcontext current = nullptr;
    if (CUDA().cuCtxGetCurrent(&current) != CUDA_SUCCESS || current != context)
        CallWithSecondTry(CUDA().cuCtxSetCurrent, context);
}

} // namespace

void Device::AcquireExclusiveAccess()
{
    DeviceImpl& impl = *mImpl;
    const uint32_t thread = moxcore::threads::GetCurrentThreadID();
    {
        // Counted before the lock is asked for, so that the preload makes way after the module that it is loading.
        ++impl.mWaiterCount;
        std::unique_lock lock(impl.mAccessMutex);
        impl.mAccessReleased.wait(lock, [&] { return impl.mHoldCount == 0 || impl.mOwner == thread; });
        --impl.mWaiterCount;
        ++impl.mHoldCount;
        impl.mOwner = thread;
    }
    if (GetFramework() == kDeviceFramework_CUDA && impl.mContext.mNative)
        MakeCurrent(static_cast<CUcontext>(impl.mContext.mNative.get()));
}

void Device::ReleaseExclusiveAccess()
{
    constexpr const char* kFunction = "ZV::Device::ReleaseExclusiveAccess";
    const bool isHeld = CurrentThreadHasExclusiveAccess();
    ZV_ASSERT(isHeld, kFunction, "The calling thread does not hold the exclusive access");
    if (!isHeld)
        return;

    DeviceImpl& impl = *mImpl;
    ZV_CALL_GUARDED(kFunction, [&] {
        impl.mDeviceMemoryMonitor.Update();
        impl.mHostMemoryMonitor.Update();
    });

    const std::lock_guard lock(impl.mAccessMutex);
    if (--impl.mHoldCount == 0) {
        impl.mOwner = 0;
        impl.mAccessReleased.notify_one();
    }
    impl.mModules.OnAccessReleased();
}

bool Device::CurrentThreadHasExclusiveAccess() const
{
    return mImpl->mOwner == moxcore::threads::GetCurrentThreadID();
}

void Device::AcquireReservation(bool exclusive)
{
    mImpl->mReservation.Acquire(exclusive);
}

void Device::ReleaseReservation(bool exclusive)
{
    const bool wasHeld = mImpl->mReservation.Release(exclusive);
    ZV_ASSERT(wasHeld, "ZV::Device::ReleaseReservation", "The calling thread does not hold the reservation");
}

DeviceLockSuspension::DeviceLockSuspension(Device& device)
    : mDevice(device), mHeldReservation(device.GetImpl().mReservation.IsHeldExclusivelyByCurrentThread())
{
    for (; mDevice.CurrentThreadHasExclusiveAccess(); ++mAccessLevels)
        mDevice.ReleaseExclusiveAccess();
    if (mHeldReservation)
        mDevice.ReleaseReservation(true);
}

DeviceLockSuspension::~DeviceLockSuspension()
{
    if (mHeldReservation)
        mDevice.AcquireReservation(true);
    for (; mAccessLevels > 0; --mAccessLevels)
        mDevice.AcquireExclusiveAccess();
}

} // namespace ZV
