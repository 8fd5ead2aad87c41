/*
 * Runs queued work on a thread of its own for each stream and hands out the results as shared
 * futures. Enqueue appends an operation under mMutex and wakes Serve, which takes operations from
 * the front and passes them to Perform with the lock released. An error is kept in the shared
 * mFault, after which later operations skip their work and end with that error.
 */
#include "Stream.h"

#include "Simulation/Simulation.h"

namespace Simulation::CUDA {

CUresult Query(const Completion& completion)
{
    if (!completion.valid())
        return CUDA_SUCCESS;
    const bool ended = completion.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    return ended ? completion.get().mResult : CUDA_ERROR_NOT_READY;
}

CUresult Await(Completion completion)
{
    const Unlocked unlocked;
    return completion.valid() ? completion.get().mResult : CUDA_SUCCESS;
}

// mThread is the last member, so the mutex, the queue and mClosing exist before Serve starts to
// use them.
Stream::Stream(std::shared_ptr<std::atomic<CUresult>> fault) : mFault(std::move(fault)), mThread([this] { Serve(); }) {}

Stream::~Stream()
{
    {
        const std::lock_guard lock(mMutex);
        mClosing = true;
    }
    mChanged.notify_one();
    mThread.join();
}

Completion Stream::Enqueue(Work work, std::vector<Completion> after)
{
    {
        const std::lock_guard lock(mMutex);
        mOperations.push_back({std::move(work), std::move(after), {}});
        mLast = mOperations.back().mOutcome.get_future();
    }
    mChanged.notify_one();
    return mLast;
}

void Stream::Serve()
{
    for (;;) {
        std::unique_lock lock(mMutex);
        mChanged.wait(lock, [this] { return mClosing || !mOperations.empty(); });
        // The wait ends with an empty queue only when the stream is closing, so whatever was
        // queued before that is still performed.
        if (mOperations.empty())
            return;
        Operation operation = std::move(mOperations.front());
        mOperations.pop_front();
        lock.unlock();
        Perform(std::move(operation));
    }
}

void Stream::Perform(Operation operation)
{
    for (const Completion& earlier : operation.mAfter) {
        if (earlier.valid())
            earlier.wait();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(GetNumber("CUDA_LATENCY_US", 0)));
    // The setting is read again every millisecond, so a test can let the work go on by setting it
    // to 0.
    while (GetNumber("CUDA_HOLD", 0) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    CUresult result = *mFault;
    if (result == CUDA_SUCCESS && GetNumber("CUDA_WORK_FAILS", 0) != 0)
        result = CUDA_ERROR_LAUNCH_FAILED;
    if (result == CUDA_SUCCESS && operation.mWork)
        result = operation.mWork();
    if (result != CUDA_SUCCESS)
        *mFault = result;

    // What the work captured is released before a waiting thread can see the outcome.
    operation.mWork = nullptr;
    operation.mOutcome.set_value({result, std::chrono::steady_clock::now()});
}

} // namespace Simulation::CUDA
