#include <moxcore/QueueOnlyOnce.h>

#include <atomic>

namespace moxcore::threads {

struct QueueOnlyOnce::Task
{
    Job mJob;
    std::atomic<bool> mIsPosted = false;
};

QueueOnlyOnce::QueueOnlyOnce(Job task, AsyncExecutorPtr executor, int priority)
    : mExecutor(std::move(executor)), mTask(std::make_shared<Task>()), mPriority(priority)
{
    mTask->mJob = std::move(task);
}

bool QueueOnlyOnce::Queue()
{
    Job run = [weakTask = std::weak_ptr(mTask)] {
        if (const auto task = weakTask.lock()) {
            // An exchange, so that the run sees what every caller wrote who found the flag set.
            task->mIsPosted.exchange(false);
            task->mJob();
        }
    };
    if (mTask->mIsPosted.exchange(true) || mExecutor->Post(std::move(run), mPriority))
        return true;
    mTask->mIsPosted = false;
    return false;
}

} // namespace moxcore::threads
