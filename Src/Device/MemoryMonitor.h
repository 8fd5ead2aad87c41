#pragma once

#include "Zuraver/Types.h"

#include <atomic>
#include <mutex>
#include <string>

namespace ZV {

/// One memory manager's page in the host's debug monitor. The monitor's thread must not touch the device, so a print
/// shows the last figures and asks for new ones, which the next release of the exclusive access gathers.
class MemoryMonitor
{
public:
    /// Safe from any thread, since a start may register while another thread replaces the context. Unregistering a
    /// page that is not registered does nothing, so a device never takes down the page of the one that stands for its
    /// framework.
    void Register(DeviceFramework framework, const char* suffix, MemoryManagerPtr manager);
    void Unregister();

    /// Does nothing unless a print has asked. The caller holds the exclusive access.
    void Update();

private:
    struct Figures
    {
        uint64_t mFrameCacheSize = 0;
        uint64_t mFrameCacheCount = 0;
        uint64_t mFrameCacheLimit = 0;
        uint64_t mHitCount = 0;
        double mAverageInsertAge = 0.0;
        double mAverageTouchAge = 0.0;
        size_t mOutstanding = 0;
        size_t mExternal = 0;
        size_t mAllocated = 0;
        size_t mBufferCount = 0;
        size_t mPooledCount = 0;
        size_t mSoftLimit = 0;
        size_t mHardLimit = 0;
    };

    std::string Print();

    /// Held across the platform's registration too, so that the page is registered exactly while mPageName names it.
    /// A print takes the platform's lock and then mMutex, so mMutex itself cannot be held there.
    std::mutex mRegistrationMutex;
    std::string mPageName; ///< Guarded by mRegistrationMutex.

    std::atomic<bool> mRefreshRequested = false;
    std::mutex mMutex; ///< Guards the rest.
    MemoryManagerPtr mManager;
    Figures mFigures;
};

/// Shows the pages of the device's two memory managers, under the name of its framework.
void RegisterMemoryMonitors(Device& device);

} // namespace ZV
