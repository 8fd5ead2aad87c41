#pragma once

#include <moxcore/Executor.h>
#include <moxcore/Export.h>

#include <memory>

namespace moxcore::threads {

/// A task that is never in its executor's queue twice. Once this object is gone a queued run does nothing; a run that
/// has begun goes on, and is not waited for.
///
/// The task, with all that it holds, lives while this object does or a run of it goes on, and is destroyed as soon as
/// neither is so, which may be at the end of a run on the executor's thread. A run that is queued and has not begun
/// does not keep it. So what the task holds tells whether a run can still begin or go on.
class ZV_PLATFORM_API QueueOnlyOnce
{
public:
    /// Holds a reference to `executor`, which must not be empty.
    QueueOnlyOnce(Job task, AsyncExecutorPtr executor, int priority = 0);

    QueueOnlyOnce(const QueueOnlyOnce&) = delete;
    QueueOnlyOnce& operator=(const QueueOnlyOnce&) = delete;

    /// Any number of calls before a run begins lead to that one run; a call during a run leads to one more. False when
    /// the executor refused. Safe from any thread, the task included.
    bool Queue();

private:
    struct Task;

    AsyncExecutorPtr mExecutor;
    std::shared_ptr<Task> mTask;
    int mPriority;
};

} // namespace moxcore::threads
