#pragma once

#include "Drivers/CUDA.h"
#include "Zuraver/Types.h"

#include <boost/smart_ptr/enable_shared_from_this.hpp>

#include <mutex>
#include <vector>

namespace ZV {

/// Recycles the CUevents of one queue, so that in the steady state a marker is a single cuEventRecord. Events hold
/// their pool only weakly: one that outlives it destroys its own CUevent.
class CUDAEventPool : public boost::enable_shared_from_this<CUDAEventPool>
{
public:
    explicit CUDAEventPool(DriverHandle<CUcontext> context) : mContext(std::move(context)) {}

    /// An event that completes with the work enqueued on `stream` so far. The caller holds the exclusive access.
    EventPtr Acquire(CUstream stream);

    /// Safe from any thread. Makes no driver call.
    void Release(DriverHandle<CUevent> event);

private:
    void CollectReturned();
    DriverHandle<CUevent> TakeIdleOrCreate();

    const DriverHandle<CUcontext> mContext;
    std::vector<DriverHandle<CUevent>> mIdle;
    std::mutex mMutex; ///< Guards mReturned only.
    std::vector<DriverHandle<CUevent>> mReturned;
};

} // namespace ZV
