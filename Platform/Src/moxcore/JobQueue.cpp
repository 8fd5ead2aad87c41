/*
 * Accepts jobs, starts workers on demand and runs the jobs outside the lock, in threads that the
 * caller provides through a callback. Post queues a job, Work takes jobs in order until it may
 * leave, and RunNext moves each one from the queue to the list of running numbers. Flush relies on
 * those numbers to tell when earlier jobs are done. One mutex guards all this state, while a
 * thread-local chain of records tells which queues the current thread serves.
 */
#include "moxcore/JobQueue.h"

#include <moxcore/ExceptionGuard.h>

namespace moxcore::threads {

namespace {

/// A thread that works for a sub-executor works for its parents too, so the records form a chain.
struct WorkRecord
{
    const JobQueue* mQueue;
    const WorkRecord* mOuter;
};

thread_local const WorkRecord* tInnermostWork = nullptr;

} // namespace

bool JobQueue::Post(Job& job, const std::function<bool()>& startWorker)
{
    const std::lock_guard lock(mMutex);
    if (mIsTerminated)
        return false;
    // With two workers, one job running and one queued, the sum of 2 reaches the count, so a third
    // is started if the maximum allows.
    const bool allAreBusy = mQueued.size() + mRunning.size() >= mWorkerCount;
    if (allAreBusy && mWorkerCount < mMaxWorkers) {
        if (startWorker()) {
            ++mWorkerCount;
        } else if (mWorkerCount == 0) {
            // The job has not been swapped out yet, so the caller still has it. With at least one
            // worker it is queued instead, and waits its turn.
            return false;
        }
    }
    mQueued.emplace_back().swap(job);
    mWorkChanged.notify_one();
    return true;
}

void JobQueue::Work(WhenIdle whenIdle)
{
    const WorkRecord record{this, tInnermostWork};
    tInnermostWork = &record;

    std::unique_lock lock(mMutex);
    while (true) {
        mWorkChanged.wait(lock, [&] { return !mQueued.empty() || mIsTerminated || whenIdle == WhenIdle::kLeave; });
        // Termination alone does not end the loop: jobs already queued are still run.
        if (mQueued.empty())
            break;
        RunNext(lock);
    }
    --mWorkerCount;
    tInnermostWork = record.mOuter;
}

void JobQueue::RunNext(std::unique_lock<std::mutex>& lock)
{
    Job job;
    job.swap(mQueued.front());
    mQueued.pop_front();
    const auto running = mRunning.insert(mRunning.end(), mStartedCount++);
    lock.unlock();

    utility::exceptions::CallGuarded(job, __FILE__, __LINE__, "moxcore::threads::JobQueue::RunNext");
    // What the job holds goes outside the lock, as it may be the executor, and before a flush can return.
    job.clear();

    lock.lock();
    mRunning.erase(running);
    mJobFinished.notify_all();
}

void JobQueue::Terminate()
{
    const std::lock_guard lock(mMutex);
    mIsTerminated = true;
    mWorkChanged.notify_all();
}

bool JobQueue::IsTerminated() const
{
    const std::lock_guard lock(mMutex);
    return mIsTerminated;
}

void JobQueue::Flush()
{
    if (IsWorkerThread())
        return;
    std::unique_lock lock(mMutex);
    // With 5 jobs started and 2 queued this is 7. The wait ends once the numbers 0 to 6 have
    // finished, whatever was posted later.
    const uint64_t acceptedCount = mStartedCount + mQueued.size();
    mJobFinished.wait(lock, [&] {
        const uint64_t oldestUnfinished = mRunning.empty() ? mStartedCount : mRunning.front();
        return oldestUnfinished >= acceptedCount;
    });
}

bool JobQueue::IsWorkerThread() const
{
    for (const WorkRecord* record = tInnermostWork; record; record = record->mOuter) {
        if (record->mQueue == this)
            return true;
    }
    return false;
}

} // namespace moxcore::threads
