#pragma once

#include "Zuraver/Types.h"

#include <boost/function.hpp>
#include <moxcore/QueueOnlyOnce.h>

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace ZV {

/// One device's callbacks that wait for events. Zuraver/EventPoll.h states the contract.
class EventPoller
{
public:
    void Add(const DevicePtr& device, const EventPtr& event, const boost::function<void()>& callback);
    void Service(Device& device);
    void DropPending();

    /// Posts no job from now on, and does not block. Entries are still taken, and stay until they are dropped.
    void Stop();
    /// Follows Stop. It may wait for a job, so the caller does not hold the exclusive access.
    void ReleaseExecutors();

private:
    struct Entry
    {
        EventPtr mEvent;
        boost::function<void()> mCallback;
    };

    /// On whichever executor the device has now. The caller holds mMutex.
    void QueueJob(const DevicePtr& device);
    void RunJob(const DevicePtr& device);
    std::list<Entry> TakeDue(Device& device);

    bool mIsServicing = false; ///< Guarded by the exclusive access.

    std::mutex mMutex; ///< Guards the rest. It comes after the exclusive access, and before the executor's lock.
    std::condition_variable mChanged;
    std::list<Entry> mPending;
    bool mHasNewEntries = false;
    bool mIsStopped = false;
    /// The last is mJob's. Those that it replaced are kept: releasing one would wait for a job that needs the device.
    std::vector<moxcore::threads::AsyncExecutorPtr> mExecutors;
    std::unique_ptr<moxcore::threads::QueueOnlyOnce> mJob;
};

} // namespace ZV
