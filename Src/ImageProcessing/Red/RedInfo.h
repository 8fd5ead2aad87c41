#pragma once

#include "Drivers/DriverHandle.h"
#include "Zuraver/Device.h"
#include "Zuraver/RedAdapter.h"

#include <boost/smart_ptr/enable_shared_from_this.hpp>
#include <moxcore/RecycledMemory.h>

#include <atomic>
#include <set>

namespace ZV {

struct RedPolicy;

/// Holds a device's RED engine, made on first use, and its jobs that have not been retired. A purge of either of the
/// device's pools gives both up. Apart from Purge, the caller of every member holds the exclusive access.
class RedInfo : public boost::enable_shared_from_this<RedInfo>
{
public:
    using Block = boost::shared_ptr<const moxcore::utility::RecycledMemory>;

    /// The device's holder. Empty when it has no context, or there is no kit for its framework.
    static boost::shared_ptr<RedInfo> Get(const DevicePtr& device);

    RedInfo(DevicePtr device, const RedSdkTable& sdk);
    RedInfo(const RedInfo&) = delete;
    RedInfo& operator=(const RedInfo&) = delete;
    ~RedInfo();

    bool Probe();

    /// Runs a job with the members of `request`, whose host addresses lie in `block`.
    Result Process(const RedDebayerJob& request, const Block& block, bool isAsync);

    /// Retires the jobs and releases the engine; during a call into the kit, as soon as that has returned.
    void Purge();

private:
    using Job = DriverHandle<RedDebayerJob*>;
    class Use;

    void AddCallbacks();
    bool MakeEngine();
    void AddCompletion(const Job& job, const Block& block);
    void OnJobComplete(const boost::weak_ptr<RedDebayerJob>& weakJob);
    void ReleaseResources();

    const DevicePtr mDevice;
    const RedSdkTable& mSdk;
    const RedPolicy& mPolicy;
    const MemoryManagerPtr mHostPool;
    const MemoryManagerPtr mDevicePool;
    int mHostPurgeID = 0;
    int mDevicePurgeID = 0;
    int mUsageID = 0;

    std::atomic<int> mUseCount = 0;
    std::atomic<bool> mIsPurgeRequested = false;
    DriverHandle<void*> mEngine;
    std::set<Job> mPendingJobs;
};

/// Retires every device's jobs and destroys its engine, while the devices still work.
void ReleaseRedInfos();

} // namespace ZV
