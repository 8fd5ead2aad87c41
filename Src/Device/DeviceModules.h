#pragma once

#include "Drivers/DriverHandle.h"

#include <moxcore/Executor.h>
#include <moxcore/Timer.h>

#include <map>
#include <string>
#include <vector>

namespace ZV {

struct DeviceImpl;

/// The modules that a device has loaded, and their preloading in the background: one module for each job, and only
/// while nobody holds the device or waits for it.
///
/// A job keeps DeviceImpl::mAccessMutex for its whole run, which shuts out every holder of the exclusive access. So
/// either of the two guards the modules.
class DeviceModules
{
public:
    explicit DeviceModules(DeviceImpl& device) : mDevice(device) {}

    /// The caller holds the exclusive access.
    void* Find(const std::string& name);
    void UnloadAll();

    /// Looks for newly registered modules, and starts on them if the device is idle. The caller holds mAccessMutex.
    void OnAccessReleased();

    /// Posts the jobs to `executor`, which is to run one at a time.
    void EnablePreloading(moxcore::threads::AsyncExecutorPtr executor);
    /// Waits for the module that is being loaded, and loads no other. Returns the executor, to be flushed or forgotten.
    moxcore::threads::AsyncExecutorPtr StopPreloading();

private:
    DriverHandle<void*> Load(const std::string& name, bool* isUnknown = nullptr) const;
    void PostPreload();
    void PreloadModules();

    DeviceImpl& mDevice;
    /// An empty handle marks a module that the preload could not load, and that is not tried again.
    std::map<std::string, DriverHandle<void*>> mModules;
    std::vector<std::string> mNamesToPreload;
    size_t mRegisteredCount = 0;
    moxcore::threads::AsyncExecutorPtr mPreloadExecutor; ///< Empty while preloading is off.
    bool mIsPreloadPosted = false;
    moxcore::utility::Timer mPreloadTimer;
};

} // namespace ZV
