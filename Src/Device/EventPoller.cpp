#include "Device/EventPoller.h"

#include "Device/DeviceImpl.h"
#include "Zuraver/Event.h"
#include "Zuraver/EventPoll.h"

#include <boost/smart_ptr/weak_ptr.hpp>

#include <algorithm>
#include <chrono>

namespace ZV {
namespace {

constexpr int kPollJobPriority = 5;

/// Short beside the time of a frame, and long enough to leave the core to others.
constexpr std::chrono::milliseconds kPollInterval(1);

} // namespace

void EventPoller::Add(const DevicePtr& device, const EventPtr& event, const boost::function<void()>& callback)
{
    const std::lock_guard lock(mMutex);
    if (!device->IsInitialized() || device->IsTerminated())
        return;
    mPending.push_back({event, callback, mAddedCount++});
    mHasNewEntries = true;
    mChanged.notify_all();
    QueueJob(device);
}

void EventPoller::QueueJob(const DevicePtr& device)
{
    if (mIsStopped)
        return;
    do {
        if (auto executor = device->GetExecutor(); mExecutors.empty() || executor != mExecutors.back().mExecutor) {
            // The job's task holds it, and QueueOnlyOnce keeps the task while mJob has it or a run of it goes on.
            const auto token = std::make_shared<const bool>();
            const auto job = [this, weakDevice = boost::weak_ptr<Device>(device), token] {
                if (const DevicePtr alive = weakDevice.lock())
                    RunJob(alive);
            };
            mJob = std::make_unique<moxcore::threads::QueueOnlyOnce>(job, executor, kPollJobPriority);
            mExecutors.push_back({std::move(executor), token});
        }
    } while (!mJob->Queue() && device->GetExecutor() != mExecutors.back().mExecutor);
}

void EventPoller::RunJob(const DevicePtr& device)
{
    // Released last, when nothing is held: releasing an executor may wait for its thread.
    std::vector<moxcore::threads::AsyncExecutorPtr> idleExecutors;
    std::vector<EventPtr> failed;
    {
        std::unique_lock lock(mMutex);
        idleExecutors = TakeIdleExecutors();
        mChanged.wait_for(lock, kPollInterval, [this] { return mHasNewEntries || mPending.empty() || mIsStopped; });
        if (mPending.empty() || mIsStopped)
            return;
        mHasNewEntries = false;
        // Before the pass, so that the polling goes on however that ends.
        QueueJob(device);
        failed = FindFailed();
    }
    // It may be the query alone that failed, while the work still runs. Only a wait tells when it has ended, and then
    // the event counts as complete. Nothing that another thread needs is held for it.
    for (const EventPtr& event : failed)
        event->Wait();

    const ExclusiveAccess access(*device);
    Service(*device);
}

std::vector<moxcore::threads::AsyncExecutorPtr> EventPoller::TakeIdleExecutors()
{
    std::vector<moxcore::threads::AsyncExecutorPtr> idle;
    std::erase_if(mExecutors, [&](Followed& followed) {
        if (!followed.mJobToken.expired())
            return false;
        idle.push_back(std::move(followed.mExecutor));
        return true;
    });
    return idle;
}

std::vector<EventPtr> EventPoller::FindFailed() const
{
    std::vector<EventPtr> failed;
    for (const Entry& entry : mPending) {
        if (entry.mEvent && entry.mEvent->HasFailed())
            failed.push_back(entry.mEvent);
    }
    return failed;
}

void EventPoller::Service(Device& device)
{
    if (std::exchange(mIsServicing, true))
        return;
    try {
        for (const Entry& entry : TakeDue(device))
            entry.mCallback();
    } catch (...) {
        mIsServicing = false;
        throw;
    }
    mIsServicing = false;
}

uint64_t EventPoller::CountAddedIfAnyWithoutEvent()
{
    const std::lock_guard lock(mMutex);
    return std::ranges::any_of(mPending, [](const Entry& entry) { return !entry.mEvent; }) ? mAddedCount : 0;
}

std::list<EventPoller::Entry> EventPoller::TakeDue(Device& device)
{
    // Made before the lock, since a marker that the driver refuses drains the queue. It covers only the entries that
    // were there before it: one that comes meanwhile may be for work that a caller without the exclusive access
    // enqueued after it.
    const CommandQueuePtr queue = device.GetCommandQueue();
    const uint64_t covered = queue ? CountAddedIfAnyWithoutEvent() : 0;
    const EventPtr marker = covered != 0 ? queue->EnqueueMarker() : nullptr;
    std::list<Entry> due;

    const std::lock_guard lock(mMutex);
    for (auto next = mPending.begin(); next != mPending.end();) {
        const auto entry = next++;
        if (!entry->mEvent && entry->mNumber < covered)
            entry->mEvent = marker;
        // Work that failed counts as complete once RunJob has waited for it. Without a queue no work is pending; with
        // one, an entry without an event came after the marker, and the next pass makes its own.
        if (entry->mEvent ? entry->mEvent->IsComplete() : !queue)
            due.splice(due.end(), mPending, entry);
    }
    return due;
}

void EventPoller::DropPending()
{
    std::list<Entry> dropped; // A callback may hold a frame whose release comes back here.
    const std::lock_guard lock(mMutex);
    dropped.swap(mPending);
}

void EventPoller::Stop()
{
    const std::lock_guard lock(mMutex);
    mIsStopped = true;
    mJob.reset();
    mChanged.notify_all();
}

void EventPoller::ReleaseExecutors()
{
    decltype(mExecutors) executors; // Released after the lock has gone.
    const std::lock_guard lock(mMutex);
    executors.swap(mExecutors);
}

void AddEventPoll(const DevicePtr& device, const EventPtr& event, const boost::function<void()>& callback)
{
    if (device && callback)
        device->GetImpl().mEventPoller.Add(device, event, callback);
}

void ServiceEventPoll(const DevicePtr& device)
{
    if (device)
        device->GetImpl().mEventPoller.Service(*device);
}

void TerminateEventPoll(const DevicePtr& device)
{
    if (device)
        device->GetImpl().mEventPoller.DropPending();
}

} // namespace ZV
