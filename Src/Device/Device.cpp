/*
 * Gives access to a device's state, which lives in one implementation object made by the
 * constructor and filled in when the context is set up. Context handles, queue and memory managers
 * are fetched through its Read, and the flags directly. The executor is made on first demand,
 * under a mutex that replacing it takes too.
 */
#include "Zuraver/Device.h"

#include "Device/DeviceImpl.h"
#include "Support/Settings.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace ZV {

Device::Device(uint32_t frameworkIndex, uint32_t listIndex) : mImpl(boost::make_shared<DeviceImpl>())
{
    mImpl->mInfo.mFrameworkIndex = frameworkIndex;
    mImpl->mInfo.mListIndex = listIndex;
    static std::atomic<uintptr_t> lastSerialNumber = 0;
    // Incremented before use, so the first device gets 1; the atomic counter keeps numbers
    // distinct across threads.
    mImpl->mSerialNumber = ++lastSerialNumber;
}

// A device leaves the list only after TerminateContext, so there is nothing left to take down.
Device::~Device() = default;

const DeviceInfo& Device::GetInfo() const
{
    return mImpl->mInfo;
}

bool Device::IsInitialized() const
{
    return mImpl->mIsInitialized;
}

bool Device::IsTerminated() const
{
    return mImpl->mIsTerminated;
}

bool Device::HasContext() const
{
    return mImpl->mHasContext;
}

uint64_t Device::GetContextGeneration() const
{
    // Each set-up attempt raises this, even a failed one, so a changed value tells that something
    // tied to the earlier context is out of date.
    return mImpl->mContextGeneration;
}

bool Device::SharesWithOpenGL() const
{
    return mImpl->mSharesWithOpenGL;
}

bool Device::ProfilesKernels() const
{
    return mImpl->mProfilesKernels;
}

void* Device::GetContextHandle() const
{
    // A bare pointer does not keep the context alive; ShareContext gives a share that does.
    return mImpl->Read(&DeviceContext::mNative).get();
}

void* Device::GetDeviceHandle() const
{
    return mImpl->mNativeDevice;
}

void* Device::GetPlatformHandle() const
{
    return mImpl->mNativePlatform;
}

void* Device::GetOffscreenOpenGLContextHandle() const
{
    return mImpl->Read(&DeviceContext::mOpenGL).mContext;
}

void* Device::GetOffscreenOpenGLDeviceHandle() const
{
    return mImpl->Read(&DeviceContext::mOpenGL).mDeviceContext;
}

WGL_INTEL_cl_sharing_info Device::GetWGL_INTEL_cl_sharing_info_OffscreenGL() const
{
    // The setting defaults to true, so sharing is reported as absent unless it is switched off.
    if (GetDebugBool("XK.disable_WGL_INTEL_cl_sharing", true))
        return {};
    return FindIntelSharingEntryPoints(GetOffscreenOpenGLDeviceHandle());
}

CommandQueuePtr Device::GetCommandQueue() const
{
    return mImpl->Read(&DeviceContext::mQueue);
}

MemoryManagerPtr Device::GetDeviceMemoryManager() const
{
    return mImpl->Read(&DeviceContext::mDeviceMemory);
}

MemoryManagerPtr Device::GetHostMemoryManager() const
{
    return mImpl->Read(&DeviceContext::mHostMemory);
}

boost::shared_ptr<moxcore::threads::AsyncThreadedExecutor> Device::GetExecutor()
{
    const std::lock_guard lock(mImpl->mExecutorMutex);
    if (!mImpl->mExecutor) {
        // Index 0 gives "GPU Executor 01", and index 9 gives "GPU Executor 10".
        const uint32_t number = GetInfo().mFrameworkIndex + 1;
        mImpl->mExecutor = moxcore::threads::CreateAsyncThreadedExecutor(
            (number < 10 ? "GPU Executor 0" : "GPU Executor ") + std::to_string(number));
        // On a terminated device callers still get an executor rather than null, but one already
        // terminated.
        if (IsTerminated())
            mImpl->mExecutor->Terminate();
    }
    return mImpl->mExecutor;
}

void Device::SetExecutor(const boost::shared_ptr<moxcore::threads::AsyncThreadedExecutor>& executor)
{
    auto previous = executor; // Releasing it waits for its jobs, so that happens after the lock.
    const std::lock_guard lock(mImpl->mExecutorMutex);
    // Locals are destroyed in reverse order, so the lock goes before `previous`, which now holds
    // the old executor.
    mImpl->mExecutor.swap(previous);
}

bool Device::SetOpenCLErrorAssertions(bool enabled)
{
    return mImpl->mOpenCLErrorAssertions.exchange(enabled);
}

} // namespace ZV
