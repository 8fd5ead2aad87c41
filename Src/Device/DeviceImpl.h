#pragma once

#include "Device/DeviceModules.h"
#include "Device/EventPoller.h"
#include "Device/MemoryMonitor.h"
#include "Device/OffscreenGL.h"
#include "Device/PerDevice.h"
#include "Device/ReservationLock.h"
#include "Memory/PooledMemoryManager.h"
#include "Queue/DriverQueue.h"

#include <boost/smart_ptr/enable_shared_from_this.hpp>

#include <utility>
#include <vector>

namespace ZV {

/// What a device works with.
struct DeviceContext
{
    DriverHandle<void*> mNative; ///< A CUcontext or a cl_context.
    DriverQueuePtr mQueue;
    PooledMemoryManagerPtr mDeviceMemory;
    PooledMemoryManagerPtr mHostMemory;
    OpenGLHandles mOpenGL;
};

/// A CUDA context that a level of a hold replaced on the owner's thread, which the release of the level makes current
/// again when the library did not make it, or the owner holds its device.
struct SwitchedContext
{
    uint32_t mLevel = 0;
    void* mContext = nullptr;
    bool mIsMadeForADevice = false; ///< As it was when the level was taken.
};

/// A device's private state. The order of locks is: the reservation, the exclusive access, mAccessMutex, and last the
/// module manager's or any of the small ones.
struct DeviceImpl : boost::enable_shared_from_this<DeviceImpl>
{
    /// A copy of one member of mContext, for any thread.
    template <typename T>
    T Read(T DeviceContext::*member) const
    {
        const std::lock_guard lock(mContextMutex);
        return mContext.*member;
    }

    /// The caller holds the exclusive access. What is replaced is released after the lock has gone.
    template <typename T>
    void Write(T DeviceContext::*member, std::type_identity_t<T> value)
    {
        const std::lock_guard lock(mContextMutex);
        std::swap(mContext.*member, value);
    }

    DeviceInfo mInfo;
    /// Unlike the list index, never given to a later device of the process. So what may outlive the device, such as an
    /// OpenCL context that frames and events keep, names the device by it.
    uintptr_t mSerialNumber = 0;
    void* mNativePlatform = nullptr;
    std::atomic<void*> mNativeDevice = nullptr; ///< An OpenCL context that shares with OpenGL may name another.

    /// Replaced only under both the exclusive access and mContextMutex, so either serves a reader.
    DeviceContext mContext;
    mutable std::mutex mContextMutex;
    OpenGLHandles mHostOpenGL;

    std::atomic<bool> mHasContext = false;
    std::atomic<bool> mIsInitialized = false;
    std::atomic<bool> mIsTerminated = false;
    std::atomic<bool> mSharesWithOpenGL = false;
    std::atomic<bool> mProfilesKernels = false;
    std::atomic<uint64_t> mContextGeneration = 0;
    std::atomic<uint32_t> mTeardownCount = 0; ///< The threads that are taking the context down or replacing it.

    std::atomic<bool> mOpenCLErrorAssertions = true;
    std::atomic<uint64_t> mWarningCount = 0;
    std::atomic<uint64_t> mErrorCount = 0;

    ReservationLock mReservation;

    std::mutex mAccessMutex;
    std::condition_variable mAccessReleased;
    uint32_t mHoldCount = 0;
    std::atomic<uint32_t> mOwner = 0;               ///< Written under mAccessMutex. 0 while the device is free.
    std::atomic<uint32_t> mWaiterCount = 0;         ///< Those who wait for mAccessMutex itself included.
    std::vector<SwitchedContext> mSwitchedContexts; ///< The owner's alone.

    std::mutex mExecutorMutex;
    moxcore::threads::AsyncExecutorPtr mExecutor;

    DeviceModules mModules{*this};
    PerDeviceValues mPerDeviceValues; ///< Those of the context.
    PerDeviceValues mLifelongValues;  ///< Open from the first set-up of a context to the final teardown.
    EventPoller mEventPoller;
    MemoryMonitor mDeviceMemoryMonitor;
    MemoryMonitor mHostMemoryMonitor;
};

} // namespace ZV
