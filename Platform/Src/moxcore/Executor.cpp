/*
 * Runs jobs on threads by pairing a JobQueue with different kinds of workers. QueueExecutor hands
 * the queue each job along with a way to start a worker. ThreadPool starts a thread that waits for
 * more jobs, while SubExecutor posts a worker to its parent that leaves when idle. The CPU and IO
 * executors are pools shared by their current users and made anew when needed.
 */
#include <moxcore/Executor.h>

#include "moxcore/JobQueue.h"
#include "moxcore/System.h"

#include <moxcore/Immortal.h>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace moxcore::threads {

namespace {

class QueueExecutor : public AsyncExecutor
{
public:
    explicit QueueExecutor(size_t maxWorkers) : mQueue(std::make_shared<JobQueue>(maxWorkers)) {}

    bool Post(Job job, int priority) override
    {
        return mQueue->Post(job, [this, priority] { return StartWorker(priority); });
    }

    void Terminate() override { mQueue->Terminate(); }
    bool IsTerminated() const override { return mQueue->IsTerminated(); }
    void Flush() override { mQueue->Flush(); }

protected:
    /// Runs under the queue's lock, and never after Terminate.
    virtual bool StartWorker(int priority) = 0;

    // Shared with the workers, which may outlive the executor.
    const std::shared_ptr<JobQueue> mQueue;
};

class ThreadPool final : public QueueExecutor
{
public:
    ThreadPool(std::string name, size_t maxThreads) : QueueExecutor(maxThreads), mName(std::move(name)) {}

    ~ThreadPool() override
    {
        // No worker is started after this, so mThreads stays unchanged during the loop below.
        mQueue->Terminate();
        // A job cannot join even the other threads: their jobs may be waiting for it.
        const bool canJoin = !mQueue->IsWorkerThread();
        for (std::thread& thread : mThreads)
            canJoin ? thread.join() : thread.detach();
    }

private:
    bool StartWorker(int /*priority*/) override
    {
        try {
            // Captures copies and not `this`, since a detached thread may still run when the pool
            // is gone.
            mThreads.emplace_back([queue = mQueue, name = mName] {
                system::SetCurrentThreadName(name);
                queue->Work(JobQueue::WhenIdle::kWait);
            });
            return true;
        } catch (const std::system_error&) {
            // The system may refuse another thread; the queue learns that no worker has started.
            return false;
        }
    }

    const std::string mName;
    std::vector<std::thread> mThreads;
};

class SubExecutor final : public QueueExecutor
{
public:
    SubExecutor(AsyncExecutorPtr parent, size_t concurrency) : QueueExecutor(concurrency), mParent(std::move(parent)) {}

    bool Post(Job job, int priority) override
    {
        // A terminated parent could not be relied on for a worker, so the job is refused at once.
        return !mParent->IsTerminated() && QueueExecutor::Post(std::move(job), priority);
    }

    bool IsTerminated() const override { return QueueExecutor::IsTerminated() || mParent->IsTerminated(); }

private:
    bool StartWorker(int priority) override
    {
        // Leaving when idle gives the parent's thread back to other jobs. The priority is that of
        // the job that called for the worker.
        return mParent->Post([queue = mQueue] { queue->Work(JobQueue::WhenIdle::kLeave); }, priority);
    }

    const AsyncExecutorPtr mParent;
};

/// Hands out one pool without keeping it alive.
class SharedPool
{
public:
    AsyncExecutorPtr Get(const char* name, size_t maxThreads)
    {
        // Outlives the lock, since letting go of a terminated pool may wait for jobs that call this.
        AsyncExecutorPtr current;
        const std::lock_guard lock(mMutex);
        current = mPool.lock();
        if (current && !current->IsTerminated())
            return current;
        // The deleter refers to this object, which must therefore outlive the pools it hands out.
        // It forgets the pool first and deletes it outside the lock, because the destructor may
        // wait for running jobs.
        AsyncExecutorPtr pool(new ThreadPool(name, maxThreads), [this](AsyncExecutor* released) {
            ForgetIfReleased();
            delete released;
        });
        mPool = pool;
        return pool;
    }

private:
    /// The weak reference holds memory, which unloading the library would leak.
    void ForgetIfReleased()
    {
        const std::lock_guard lock(mMutex);
        // Get may have stored a new pool by now, and that one has to stay.
        if (mPool.expired())
            mPool.reset();
    }

    std::recursive_mutex mMutex; ///< A shared pointer that fails to allocate calls its deleter at once.
    boost::weak_ptr<AsyncExecutor> mPool;
};

} // namespace

AsyncExecutor::~AsyncExecutor() = default;

AsyncExecutorPtr CreateAsyncThreadedExecutor(const std::string& name)
{
    // With a single thread, jobs do not overlap.
    return boost::make_shared<ThreadPool>(name, 1);
}

AsyncExecutorPtr CreateCPUBoundExecutor()
{
    // The library may report 0 when the number is unknown, but the pool needs a thread.
    static const size_t processorCount = std::max(std::thread::hardware_concurrency(), 1u);
    static utility::Immortal<SharedPool> pool;
    return pool->Get("CPU Executor", processorCount);
}

AsyncExecutorPtr CreateIOBoundExecutor()
{
    static utility::Immortal<SharedPool> pool;
    // Practically unlimited, so that jobs waiting for a device do not hold up others.
    return pool->Get("IO Executor", SIZE_MAX);
}

AsyncExecutorPtr CreateSubExecutor(AsyncExecutorPtr parent, int concurrency)
{
    if (!parent || concurrency < 1)
        return nullptr;
    return boost::make_shared<SubExecutor>(std::move(parent), static_cast<size_t>(concurrency));
}

} // namespace moxcore::threads
