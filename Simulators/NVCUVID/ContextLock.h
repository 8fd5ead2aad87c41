/*
 * Provides the lock that a client and a decoder share around a CUDA context. Lock leaves the mutex
 * held and the context pushed until the matching Unlock, while Exclude holds just the mutex and
 * does not make its caller the owner.
 */
#pragma once

#include "Interface.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace Simulation::NVCUVID {

/// A recursive mutex whose holder has the lock's context current.
class ContextLock
{
public:
    explicit ContextLock(CUcontext context) : mContext(context)
    {
        // The context is pushed and popped once, to refuse one that is not alive.
        FailUnless(ContextScope(context).IsCurrent(), CUDA_ERROR_INVALID_CONTEXT);
    }

    void Lock()
    {
        const InternalCalls internal;
        std::unique_lock lock(mMutex);
        FailUnless(cuCtxPushCurrent(mContext) == CUDA_SUCCESS, CUDA_ERROR_INVALID_CONTEXT);
        mOwner = std::this_thread::get_id();
        ++mDepth;
        // The mutex stays locked beyond this function, until Unlock. When the push fails, the
        // exception comes before this line and the guard unlocks.
        lock.release();
    }

    void Unlock()
    {
        Require(mOwner == std::this_thread::get_id(), CUDA_ERROR_INVALID_VALUE, "this thread does not hold the lock");
        const InternalCalls internal;
        CUcontext popped = nullptr;
        cuCtxPopCurrent(&popped);
        if (--mDepth == 0)
            mOwner = std::thread::id();
        mMutex.unlock();
    }

    /// Waits for the holder, as a decoder does before it uses the context.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> Exclude() { return std::unique_lock(mMutex); }

    bool IsHeld() const { return mOwner != std::thread::id(); }
    CUcontext GetContext() const { return mContext; }

private:
    CUcontext mContext;
    std::recursive_mutex mMutex;
    std::atomic<std::thread::id> mOwner = std::thread::id();
    // Changes only while mMutex is held. The owner is forgotten when it is back at 0.
    int mDepth = 0;
};

} // namespace Simulation::NVCUVID
