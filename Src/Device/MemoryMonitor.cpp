#include "Device/MemoryMonitor.h"

#include "Device/DeviceImpl.h"
#include "Support/FrameworkName.h"
#include "Zuraver/FrameCache.h"

#include <moxcore/DebugMonitor.h>

#include <iomanip>
#include <sstream>
#include <utility>

namespace ZV {
namespace {

std::string GetMemoryMonitorName(DeviceFramework framework, const char* suffix)
{
    return std::string("ZV.") + GetFrameworkName(framework) + "." + suffix;
}

std::string Figure(double value, int width, int decimals)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(decimals) << std::setw(width) << value;
    return text.str();
}

std::string Gigabytes(uint64_t bytes)
{
    return Figure(static_cast<double>(bytes) / 1e9, 6, 3);
}

std::string Buffers(size_t count)
{
    return Figure(static_cast<double>(count), 4, 0);
}

/// Rounded up, so that only an age of exactly zero shows as zero.
std::string Age(double generations)
{
    return Figure(generations + 0.005f, 6, 2);
}

} // namespace

void MemoryMonitor::Register(DeviceFramework framework, const char* suffix, MemoryManagerPtr manager)
{
    const std::lock_guard registration(mRegistrationMutex);
    mPageName = GetMemoryMonitorName(framework, suffix);
    {
        const std::lock_guard lock(mMutex);
        mManager = std::move(manager);
    }
    moxcore::debug::RegisterDebugMonitorCallback(mPageName,
                                                 [this](moxcore::UTF16StringStream& page) { page << Print(); });
}

void MemoryMonitor::Unregister()
{
    const std::lock_guard registration(mRegistrationMutex);
    {
        const std::lock_guard lock(mMutex);
        mManager.reset();
    }
    if (!mPageName.empty())
        moxcore::debug::UnregisterDebugMonitorCallback(std::exchange(mPageName, {}));
}

void MemoryMonitor::Update()
{
    if (!mRefreshRequested.load(std::memory_order_relaxed))
        return;
    std::unique_lock lock(mMutex);
    const MemoryManagerPtr manager = mManager;
    lock.unlock();
    if (!manager)
        return;

    // Cleared first, since a usage callback may take and release the access again.
    mRefreshRequested = false;
    Figures figures;
    FrameCache& cache = manager->GetFrameCache();
    figures.mFrameCacheSize = cache.GetSize();
    figures.mFrameCacheCount = cache.GetCount();
    figures.mFrameCacheLimit = cache.GetLimit();
    cache.GetStats(&figures.mHitCount, &figures.mAverageInsertAge, &figures.mAverageTouchAge);
    figures.mOutstanding = manager->FlushPendingFrees();
    figures.mExternal = manager->GetExternalUsage();
    manager->GetStatistics(&figures.mAllocated, &figures.mPooledCount, &figures.mBufferCount, &figures.mSoftLimit,
                           &figures.mHardLimit);

    lock.lock();
    mFigures = figures;
}

std::string MemoryMonitor::Print()
{
    const std::lock_guard lock(mMutex);
    mRefreshRequested = true;
    const Figures& shown = mFigures;
    std::string page = "Memory.Allocated/External/Outstanding (GB): ";
    page += Gigabytes(shown.mAllocated) + "/" + Gigabytes(shown.mExternal) + "/" + Gigabytes(shown.mOutstanding);
    page += "\nBuffers.Count/Pooled (#): ";
    page += Buffers(shown.mBufferCount) + "/" + Buffers(shown.mPooledCount);
    page += "\nPool.Limits.Soft/Hard (GB): ";
    page += Gigabytes(shown.mSoftLimit) + "/" + Gigabytes(shown.mHardLimit);
    page += "\nFrameCache.Current/Limit/Count (GB/GB/#): ";
    page += Gigabytes(shown.mFrameCacheSize) + "/" + Gigabytes(shown.mFrameCacheLimit) + "/" +
            std::to_string(shown.mFrameCacheCount);
    page += "\nFrameCache.Hits.AverageInsertAge/AverageTouchAge/Count (Generations/Gen/#)";
    page += Age(shown.mAverageInsertAge) + "/" + Age(shown.mAverageTouchAge) + "/" + std::to_string(shown.mHitCount);
    return page;
}

void RegisterMemoryMonitors(Device& device)
{
    DeviceImpl& impl = device.GetImpl();
    impl.mDeviceMemoryMonitor.Register(device.GetFramework(), "DeviceMemory", device.GetDeviceMemoryManager());
    impl.mHostMemoryMonitor.Register(device.GetFramework(), "HostMemory", device.GetHostMemoryManager());
}

} // namespace ZV
