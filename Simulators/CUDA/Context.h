#pragma once

#include "Stream.h"

namespace Simulation::CUDA {

class Context : public Object
{
public:
    /// The calling thread's. Refuses the call when there is none.
    static std::shared_ptr<Context> Current();

    explicit Context(CUdevice device);

    [[nodiscard]] CUdevice Device() const { return mDevice; }

    std::shared_ptr<Stream> AddStream();

    /// A null handle is the default stream.
    [[nodiscard]] std::shared_ptr<Stream> FindStream(CUstream handle) const;

    /// Work on the default stream follows that of all streams, and work on any stream that of the default stream.
    /// Refuses the call once work of this context has failed.
    Completion Enqueue(CUstream handle, Work work, Completion after = {});

    /// Waits for the work that was enqueued so far. Other calls come in meanwhile.
    CUresult Synchronize();

    /// Waits for all work, and ends the threads.
    void Close();

private:
    [[nodiscard]] std::vector<Completion> LastOfEachStream() const;

    const CUdevice mDevice;
    const std::shared_ptr<std::atomic<CUresult>> mFault = std::make_shared<std::atomic<CUresult>>(CUDA_SUCCESS);
    std::vector<std::shared_ptr<Stream>> mStreams; ///< The default stream first. A destroyed one stays while it works.
};

/// Refuses an object that does not belong to the current context.
void RequireCurrent(const Object& object);

/// Refuses a handle that is not that of a live T of the current context.
template <class T, class Handle>
std::shared_ptr<T> Find(Handle handle)
{
    auto object = FindAnywhere<T>(handle);
    RequireCurrent(*object);
    return object;
}

} // namespace Simulation::CUDA
