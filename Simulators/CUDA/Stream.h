#pragma once

#include "Driver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace Simulation::CUDA {

struct Outcome
{
    CUresult mResult = CUDA_SUCCESS;
    std::chrono::steady_clock::time_point mTime;
};

/// The end of an operation. An invalid one stands for no operation, and so has ended.
using Completion = std::shared_future<Outcome>;

/// Runs without the driver's lock. An empty one only marks a place in a stream.
using Work = std::function<CUresult()>;

/// The result of the operation, or CUDA_ERROR_NOT_READY.
CUresult Query(const Completion& completion);

/// The result of the operation. Other calls come in meanwhile.
CUresult Await(Completion completion);

/// A thread that carries out operations in order.
class Stream : public Object
{
public:
    /// `fault` is the first error of the context's work. Once it is set, operations end with it and do nothing.
    explicit Stream(std::shared_ptr<std::atomic<CUresult>> fault);

    /// Waits for all operations.
    ~Stream() override;

    /// The work begins once the earlier operations and all of `after` have ended.
    Completion Enqueue(Work work, std::vector<Completion> after);

    [[nodiscard]] const Completion& Last() const { return mLast; }

private:
    struct Operation
    {
        Work mWork;
        std::vector<Completion> mAfter;
        std::promise<Outcome> mOutcome;
    };

    void Serve();
    void Perform(Operation operation);

    const std::shared_ptr<std::atomic<CUresult>> mFault;
    Completion mLast; ///< Under the driver's lock.
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<Operation> mOperations;
    bool mClosing = false;
    std::thread mThread;
};

} // namespace Simulation::CUDA
