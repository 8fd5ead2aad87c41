#pragma once

#include "Zuraver/Types.h"

#include <boost/function.hpp>
#include <moxcore/QueueOnlyOnce.h>

#include <condition_variable>
#include <cstdint>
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
        uint64_t mNumber; ///< How many entries were added before it.
    };

    /// An executor that the polling has moved to, with a token that the job made for it holds. Once the token has
    /// gone, no pass runs on that executor and none can start there.
    struct Followed
    {
        moxcore::threads::AsyncExecutorPtr mExecutor;
        std::weak_ptr<const void> mJobToken;
    };

    /// On whichever executor the device has now. The caller holds mMutex.
    void QueueJob(const DevicePtr& device);
    void RunJob(const DevicePtr& device);
    /// The executors that no pass needs any more, for the caller to release without any lock. The caller holds mMutex.
    std::vector<moxcore::threads::AsyncExecutorPtr> TakeIdleExecutors();
    /// The pending events that tell of a failure, of their work or of the driver's report on it. The caller holds
    /// mMutex.
    std::vector<EventPtr> FindFailed() const;
    /// How many entries have been added, when one of them waits without an event; otherwise 0.
    uint64_t CountAddedIfAnyWithoutEvent();
    /// The caller holds the exclusive access, and not mMutex.
    std::list<Entry> TakeDue(Device& device);

    bool mIsServicing = false; ///< Guarded by the exclusive access.

    std::mutex mMutex; ///< Guards the rest. It comes after the exclusive access, and before the executor's lock.
    std::condition_variable mChanged;
    std::list<Entry> mPending;
    uint64_t mAddedCount = 0;
    bool mHasNewEntries = false;
    bool mIsStopped = false;
    /// The last is mJob's. One that it replaced is kept while a pass may run there, since releasing it would wait for
    /// that pass, which needs the device and this lock.
    std::vector<Followed> mExecutors;
    std::unique_ptr<moxcore::threads::QueueOnlyOnce> mJob;
};

} // namespace ZV
