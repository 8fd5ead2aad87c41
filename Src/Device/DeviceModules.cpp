#include "Device/DeviceModules.h"

#include "Device/DeviceImpl.h"
#include "Drivers/CUDA.h"
#include "Drivers/OpenCL.h"
#include "ModuleManager/LoadModule.h"
#include "ModuleManager/ModuleManager.h"
#include "Support/Diagnostics.h"

#include <optional>

namespace ZV {
namespace {

/// "Src/ImageProcessing/AlphaGain.cpp" and "AlphaGainNode.cpp" both name the module "AlphaGain".
std::string ReduceToModuleName(std::string name)
{
    name.erase(0, name.find_last_of("\\/") + 1);
    const size_t node = name.rfind("Node.cpp");
    return name.substr(0, node != std::string::npos ? node : name.rfind(".cpp"));
}

} // namespace

void* Device::FindModule(std::string name)
{
    return mImpl->mModules.Find(ReduceToModuleName(std::move(name)));
}

void* DeviceModules::Find(const std::string& name)
{
    if (const auto found = mModules.find(name); found != mModules.end())
        return found->second.get();
    if (DriverHandle<void*> module = Load(name))
        return mModules.emplace(name, std::move(module)).first->second.get();
    ZV_TRACE("GPU", 4, "Cannot find module: " << name);
    return nullptr;
}

void DeviceModules::UnloadAll()
{
    mModules.clear();
    mNamesToPreload.clear();
    mRegisteredCount = 0;
}

DriverHandle<void*> DeviceModules::Load(const std::string& name, bool* isUnknown) const
{
    return mDevice.mHasContext
               ? LoadModule(mDevice.mInfo, mDevice.mNativeDevice, mDevice.mContext.mNative, name, isUnknown)
               : nullptr;
}

void DeviceModules::OnAccessReleased()
{
    if (!mDevice.mHasContext)
        return;
    ZV_CALL_GUARDED("ZV::Device::ReleaseExclusiveAccess", [this] {
        GetModuleManager().GetRegisteredModuleNames(mDevice.mInfo, mNamesToPreload, mRegisteredCount);
    });
    if (mDevice.mHoldCount == 0 && mDevice.mWaiterCount == 0)
        PostPreload();
}

void DeviceModules::EnablePreloading(moxcore::threads::AsyncExecutorPtr executor)
{
    const std::lock_guard lock(mDevice.mAccessMutex);
    mPreloadExecutor = std::move(executor);
}

moxcore::threads::AsyncExecutorPtr DeviceModules::StopPreloading()
{
    // Counted as a waiter, so that the jobs make way.
    ++mDevice.mWaiterCount;
    const std::lock_guard lock(mDevice.mAccessMutex);
    --mDevice.mWaiterCount;
    return std::exchange(mPreloadExecutor, nullptr);
}

void DeviceModules::PostPreload()
{
    if (mPreloadExecutor && !mIsPreloadPosted && !mNamesToPreload.empty())
        mIsPreloadPosted =
            mPreloadExecutor->Post([device = mDevice.shared_from_this()] { device->mModules.PreloadModules(); });
}

void DeviceModules::PreloadModules()
{
    const std::lock_guard lock(mDevice.mAccessMutex);
    mIsPreloadPosted = false;
    // The next release that leaves the device idle posts the job again.
    if (mDevice.mHoldCount != 0 || mDevice.mWaiterCount != 0 || !mDevice.mHasContext || !mPreloadExecutor)
        return;

    std::optional<CUDAContextScope> scope;
    if (mDevice.mInfo.mFramework == kDeviceFramework_CUDA) {
        if (scope.emplace(static_cast<CUcontext>(mDevice.mContext.mNative.get())).GetResult() != CUDA_SUCCESS)
            return;
    }
    if (!mPreloadTimer.IsRunning())
        mPreloadTimer.Start();

    GetModuleManager().GetRegisteredModuleNames(mDevice.mInfo, mNamesToPreload, mRegisteredCount);
    for (bool loadedOne = false; !loadedOne && !mNamesToPreload.empty(); mNamesToPreload.pop_back()) {
        const std::string& name = mNamesToPreload.back();
        if (mModules.contains(name))
            continue;
        // A failure is remembered. A module whose loader has gone meanwhile is none, since another may bring it back.
        bool isUnknown = false;
        DriverHandle<void*> module = Load(name, &isUnknown);
        if (!isUnknown)
            loadedOne = mModules.emplace(name, std::move(module)).first->second != nullptr;
    }
    if (!mNamesToPreload.empty()) {
        PostPreload();
        return;
    }

    if (mDevice.mInfo.mFramework == kDeviceFramework_OpenCL)
        CL().clUnloadCompiler();
    mPreloadTimer.Stop();
    ZV_TRACE("Zuraver", 7, "Loading modules took: " << mPreloadTimer.ElapsedSeconds() << "s");
}

} // namespace ZV
