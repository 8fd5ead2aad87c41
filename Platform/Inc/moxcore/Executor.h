#pragma once

#include <moxcore/Export.h>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

namespace moxcore::threads {

using Job = boost::function<void()>;

/// Runs jobs on other threads, starting them in the order of posting. Every accepted job runs exactly once: nothing
/// discards one. An exception from a job is reported as an assertion, and the next job runs. Every operation is safe
/// from any thread, the executor's own jobs included.
///
/// Releasing the last reference to an executor that has threads waits for its jobs and joins the threads. So keep a
/// reference for as long as jobs are to run in the background, do not release it under a lock that they take, and do
/// not leave it to a static destructor. When one of its own jobs releases it, nothing waits: the threads finish the
/// queue and end by themselves.
class ZV_PLATFORM_API AsyncExecutor
{
public:
    virtual ~AsyncExecutor();

    /// Whether the job was accepted; it is refused after Terminate, or when no thread can be had. `priority` is a hint
    /// for a host's own executor, and the ones made here ignore it.
    virtual bool Post(Job job, int priority = 0) = 0;

    /// Refuses every later job, and returns at once. Queued jobs still run, and may ask IsTerminated to cut it short.
    virtual void Terminate() = 0;
    virtual bool IsTerminated() const = 0;

    /// Waits until the jobs accepted before the call have run and have been destroyed; later ones do not delay it.
    /// From one of the executor's own jobs it returns at once, since it would wait for itself.
    virtual void Flush() = 0;
};

using AsyncThreadedExecutor = AsyncExecutor;
using AsyncExecutorPtr = boost::shared_ptr<AsyncExecutor>;

/// A serial executor with one thread of its own, which starts with the first job and shows `name` in a debugger.
ZV_PLATFORM_API AsyncExecutorPtr CreateAsyncThreadedExecutor(const std::string& name);

// The two shared executors. Callers get the same one for as long as anybody holds it and nobody has terminated it.
// To stop or await only your own jobs, put a sub-executor in front.

/// At most one thread for each processor.
ZV_PLATFORM_API AsyncExecutorPtr CreateCPUBoundExecutor();

/// Starts another thread whenever all are busy, so its jobs may block on one another.
ZV_PLATFORM_API AsyncExecutorPtr CreateIOBoundExecutor();

/// Runs at most `concurrency` jobs at a time on the threads of `parent`, to which it holds a reference. Terminate and
/// Flush concern its own jobs only, though it also counts as terminated when the parent is. Flushing it from another
/// job of the parent needs a parent with a thread to spare. Releasing it waits for nothing, unless that releases the
/// parent too. Empty when `parent` is empty or `concurrency` is below 1.
ZV_PLATFORM_API AsyncExecutorPtr CreateSubExecutor(AsyncExecutorPtr parent, int concurrency = 1);

} // namespace moxcore::threads
