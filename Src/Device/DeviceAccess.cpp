#include "Device/DeviceImpl.h"
#include "Device/DeviceList.h"
#include "Device/DeviceLockSuspension.h"
#include "Device/NativeContext.h"
#include "Drivers/CUDA.h"
#include "Support/Diagnostics.h"

#include <moxcore/Threads.h>

#include <algorithm>
#include <new>
#include <optional>

namespace ZV {
namespace {

/// Makes `context` current, and returns the one that it replaced, if any, with its owner. One that is gone is not
/// worth giving back, and is not returned.
std::optional<SwitchedContext> MakeCurrent(CUcontext context, uint32_t level)
{
    CUcontext current = nullptr;
    const bool isKnown = CUDA().cuCtxGetCurrent(&current) == CUDA_SUCCESS;
    if (isKnown && current == context)
        return std::nullopt;
    const ContextOwner owner = isKnown && current ? GetOwnerOfCurrentContext(current) : ContextOwner::kNone;
    CallWithSecondTry(CUDA().cuCtxSetCurrent, context);
    if (owner == ContextOwner::kNone)
        return std::nullopt;
    return SwitchedContext{level, current, owner == ContextOwner::kDevice};
}

/// Whether a context that a hold replaced may be made current again. One that the library never made, such as a
/// plug-in's own, is kept alive by whoever created it. One of a device's lives at least as long as the calling thread
/// holds that device; any other may have been destroyed since, or be about to be.
bool MayGiveBack(const SwitchedContext& switched)
{
    if (!switched.mIsMadeForADevice)
        return true;
    const std::vector<DevicePtr> devices = GetDevices();
    return std::any_of(devices.begin(), devices.end(), [&](const DevicePtr& device) {
        return device->GetFramework() == kDeviceFramework_CUDA && device->GetContextHandle() == switched.mContext &&
               device->CurrentThreadHasExclusiveAccess();
    });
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
    if (GetFramework() == kDeviceFramework_CUDA && impl.mContext.mNative) {
        // A plug-in or a host may be in the midst of work on another device, which it goes on with afterwards.
        if (const auto previous = MakeCurrent(static_cast<CUcontext>(impl.mContext.mNative.get()), impl.mHoldCount)) {
            // Without the memory to remember it, that context is not given back; the hold itself stays whole.
            try {
                impl.mSwitchedContexts.push_back(*previous);
            } catch (const std::bad_alloc&) {
            }
        }
    }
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
    // Only the owner changes the hold count, so it reads it without the lock.
    if (!impl.mSwitchedContexts.empty() && impl.mSwitchedContexts.back().mLevel == impl.mHoldCount) {
        if (const SwitchedContext& previous = impl.mSwitchedContexts.back(); MayGiveBack(previous))
            CallWithSecondTry(CUDA().cuCtxSetCurrent, static_cast<CUcontext>(previous.mContext));
        impl.mSwitchedContexts.pop_back();
    }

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
