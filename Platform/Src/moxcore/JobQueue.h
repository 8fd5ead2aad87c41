#pragma once

#include <moxcore/Executor.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>

namespace moxcore::threads {

/// The jobs of one executor, and the count of the workers that run them. What a worker is, the executor decides.
/// Workers share the ownership of the queue, so that it outlives an executor which one of its own jobs releases.
class JobQueue
{
public:
    enum class WhenIdle
    {
        kWait, ///< Until the queue is terminated.
        kLeave,
    };

    explicit JobQueue(size_t maxWorkers) : mMaxWorkers(maxWorkers) {}

    /// When the job needs another worker, calls `startWorker` under the queue's lock. That arranges for a call of Work
    /// on another thread, and returns whether it could.
    bool Post(Job& job, const std::function<bool()>& startWorker);

    void Work(WhenIdle whenIdle);

    void Terminate();
    bool IsTerminated() const;
    void Flush();

    /// Whether the calling thread is inside Work.
    bool IsWorkerThread() const;

private:
    void RunNext(std::unique_lock<std::mutex>& lock);

    const size_t mMaxWorkers;

    mutable std::mutex mMutex;
    std::condition_variable mWorkChanged;
    std::condition_variable mJobFinished;
    std::deque<Job> mQueued;
    uint64_t mStartedCount = 0;   ///< Jobs are numbered as they start, which is the order of posting.
    std::list<uint64_t> mRunning; ///< The numbers of the running jobs, lowest first.
    size_t mWorkerCount = 0;
    bool mIsTerminated = false;
};

} // namespace moxcore::threads
