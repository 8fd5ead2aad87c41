/*
 * Keeps a stack of context keys for each thread and orders the work that is enqueued on a
 * context's streams. Entry points reach their context through Context::Current, which looks up the
 * top key anew each time and so notices when another thread has destroyed it. Enqueue hands work
 * to a stream together with the completions it must follow, and the streams of a context share one
 * fault that blocks further work. All of this expects the driver's lock to be held; waiting is
 * done on copies, because other calls may change the state meanwhile.
 */
#include "Context.h"

#include "Devices.h"
#include "EntryPoints.h"
#include "Simulation/Simulation.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Simulation::CUDA {
namespace {

// Without a destructor, so that it still serves the destructors that run when a thread or the process ends.
struct ContextStack
{
    std::array<Key, 32> mKeys;
    size_t mDepth;

    [[nodiscard]] Key Top() const { return mDepth == 0 ? 0 : mKeys[mDepth - 1]; }

    void Push(Key key)
    {
        // Entries of destroyed contexts pile up on a thread that creates contexts for other threads to destroy.
        if (mDepth == mKeys.size())
            mDepth = std::remove_if(mKeys.begin(), mKeys.end(), [](Key old) { return !TryFind<Context>(old); }) -
                     mKeys.begin();
        // Stale keys are dropped only when all 32 slots are taken, and the rest keep their order.
        // With 30 stale keys, mDepth becomes 2 and the new key goes to index 2; with 32 live ones
        // the push is refused.
        Require(mDepth < mKeys.size(), "contexts are pushed and never popped");
        mKeys[mDepth++] = key;
    }

    // Subtracts 1, or 0 when the stack is empty, so that popping an empty stack does nothing.
    void Pop() { mDepth -= mDepth > 0; }
};

// Zero-initialised in each thread, so that it starts empty without a constructor.
thread_local ContextStack stack;

} // namespace

std::shared_ptr<Context> Context::Current()
{
    Require(stack.Top() != 0, "no context is current", CUDA_ERROR_INVALID_CONTEXT);
    auto context = TryFind<Context>(stack.Top());
    Require(context != nullptr, "the current context was destroyed", CUDA_ERROR_CONTEXT_IS_DESTROYED);
    return context;
}

Context::Context(CUdevice device) : mDevice(device)
{
    AddStream();
}

std::shared_ptr<Stream> Context::AddStream()
{
    // Forgets streams that are no longer on record and have finished their work. The default
    // stream is never registered, so its key stays 0 and it remains at the front.
    std::erase_if(mStreams, [](const std::shared_ptr<Stream>& stream) {
        const bool destroyed = stream->mKey != 0 && !TryFind<Stream>(stream->mKey);
        return destroyed && Query(stream->Last()) != CUDA_ERROR_NOT_READY;
    });
    return mStreams.emplace_back(std::make_shared<Stream>(mFault));
}

std::shared_ptr<Stream> Context::FindStream(CUstream handle) const
{
    return handle ? Find<Stream>(handle) : mStreams.front();
}

Completion Context::Enqueue(CUstream handle, Work work, Completion after)
{
    const auto stream = FindStream(handle);
    // Empty work still passes after a fault. The refusal has no reason, so it is not reported as
    // another violation.
    if (const CUresult fault = *mFault; fault != CUDA_SUCCESS && work)
        throw Refusal{fault, {}};
    // A null handle waits for the last work of every stream, any other only for that of the
    // default stream; the stream's own order is left to Stream::Enqueue.
    std::vector<Completion> earlier = handle ? std::vector{mStreams.front()->Last()} : LastOfEachStream();
    earlier.push_back(std::move(after));
    return stream->Enqueue(std::move(work), std::move(earlier));
}

CUresult Context::Synchronize()
{
    // The completions are a copy, so streams may be added or dropped while this waits. The fault
    // is read last, to include work that failed during the wait.
    for (const Completion& completion : LastOfEachStream())
        Await(completion);
    return *mFault;
}

void Context::Close()
{
    // The streams are taken out under the lock but destroyed without it, since their end waits for
    // work. The lock is taken again before the function returns.
    auto streams = std::exchange(mStreams, {});
    const Unlocked unlocked;
    streams.clear();
}

std::vector<Completion> Context::LastOfEachStream() const
{
    std::vector<Completion> completions;
    completions.reserve(mStreams.size());
    for (const auto& stream : mStreams)
        completions.push_back(stream->Last());
    return completions;
}

void RequireCurrent(const Object& object)
{
    // Also refuses when the calling thread has no live context, as Current() throws then.
    if (object.mContext != Context::Current()->mKey)
        throw Refusal{CUDA_ERROR_INVALID_CONTEXT, ToText(object.mKey) + " belongs to another context"};
}

CUresult cuCtxCreate(CUcontext* context, unsigned, CUdevice device)
{
    CUcontext& result = Pointee(context);
    RequireDevice(device);
    const auto created = std::make_shared<Context>(device);
    // A driver may give a new context the address of one that is gone.
    if (const auto reused = static_cast<Key>(GetNumber("CUDA_REUSE_CONTEXT_HANDLE", 0)); reused != 0) {
        Require(!TryFind<Object>(reused), "CUDA_REUSE_CONTEXT_HANDLE names a live handle");
        created->mKey = reused;
    }
    stack.Push(Register(created, "CUcontext", 0));
    result = ToHandle<CUcontext>(stack.Top());
    return CUDA_SUCCESS;
}

CUresult cuGLCtxCreate(CUcontext* context, unsigned flags, CUdevice device)
{
    return cuCtxCreate(context, flags, device);
}

CUresult cuCtxDestroy(CUcontext handle)
{
    const auto context = FindAnywhere<Context>(handle);
    // Off the record before Close() lets other calls in, so that none of them can find the
    // context. The shared pointer keeps it alive until then.
    Unregister(context->mKey);
    // What the caller has not released goes too, but stays among the live handles as the leak that it is.
    std::erase_if(Driver::Get().mObjects, [&](const auto& entry) { return entry.second->mContext == context->mKey; });
    // Only the top entry of this thread goes. Deeper entries and those of other threads stay, and
    // Current() reports them as destroyed.
    if (stack.Top() == context->mKey)
        stack.Pop();
    context->Close();
    return CUDA_SUCCESS;
}

CUresult cuCtxPushCurrent(CUcontext context)
{
    stack.Push(FindAnywhere<Context>(context)->mKey);
    return CUDA_SUCCESS;
}

CUresult cuCtxPopCurrent(CUcontext* context)
{
    Require(stack.Top() != 0, "no context is current", CUDA_ERROR_INVALID_CONTEXT);
    if (context)
        *context = ToHandle<CUcontext>(stack.Top());
    stack.Pop();
    return CUDA_SUCCESS;
}

CUresult cuCtxSetCurrent(CUcontext context)
{
    // Looked up before the pop, so that a bad handle leaves the stack as it was. A null context
    // only removes the top, which may uncover the one below.
    const Key key = context ? FindAnywhere<Context>(context)->mKey : 0;
    stack.Pop();
    if (key != 0)
        stack.Push(key);
    return CUDA_SUCCESS;
}

CUresult cuCtxGetCurrent(CUcontext* context)
{
    Pointee(context) = ToHandle<CUcontext>(stack.Top());
    return CUDA_SUCCESS;
}

CUresult cuCtxGetDevice(CUdevice* device)
{
    // A context that another thread destroyed stays current here, and asking about it is no violation.
    Require(stack.Top() == 0 || TryFind<Context>(stack.Top()), "", CUDA_ERROR_CONTEXT_IS_DESTROYED);
    Pointee(device) = Context::Current()->Device();
    return CUDA_SUCCESS;
}

CUresult cuCtxSynchronize()
{
    return Context::Current()->Synchronize();
}

} // namespace Simulation::CUDA
