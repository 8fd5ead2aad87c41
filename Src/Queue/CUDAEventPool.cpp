#include "Queue/CUDAEventPool.h"

#include "Queue/DriverEvent.h"

#include <boost/smart_ptr/weak_ptr.hpp>

namespace ZV {
namespace {

constexpr size_t kMaxIdleEvents = 32;

class CUDAEvent final : public ZUZ::Allocated<CUDAEvent>, public DriverEvent
{
public:
    CUDAEvent(DriverHandle<CUevent> event, boost::weak_ptr<CUDAEventPool> pool)
        : mEvent(std::move(event)), mPool(std::move(pool))
    {}

    ~CUDAEvent() override
    {
        if (const auto pool = mPool.lock())
            pool->Release(std::move(mEvent));
    }

    float ElapsedTime(const EventPtr& end) override
    {
        if (!end)
            return 0.0f;
        end->Wait();
        float milliseconds = 0.0f;
        if (const auto* cudaEnd = dynamic_cast<const CUDAEvent*>(end.get()))
            CUDA().cuEventElapsedTime(&milliseconds, mEvent.get(), cudaEnd->mEvent.get());
        return milliseconds;
    }

    void* GetHandle() override { return mEvent.get(); }

private:
    Status Query() override
    {
        const CUresult result = CUDA().cuEventQuery(mEvent.get());
        if (result == CUDA_ERROR_NOT_READY)
            return Status::kPending;
        return result == CUDA_SUCCESS ? Status::kComplete : Status::kFailed;
    }

    bool Synchronize() override { return CUDA().cuEventSynchronize(mEvent.get()) == CUDA_SUCCESS; }

    DriverHandle<CUevent> mEvent;
    const boost::weak_ptr<CUDAEventPool> mPool;
};

} // namespace

EventPtr CUDAEventPool::Acquire(CUstream stream)
{
    DriverHandle<CUevent> event = TakeIdleOrCreate();
    // An event that was not recorded would call the work complete at once.
    if (!event || CUDA().cuEventRecord(event.get(), stream) != CUDA_SUCCESS)
        return MakeFinishedEvent(CUDA().cuStreamSynchronize(stream) == CUDA_SUCCESS);
    return EventPtr(new CUDAEvent(std::move(event), weak_from_this()));
}

void CUDAEventPool::Release(DriverHandle<CUevent> event)
{
    const std::lock_guard lock(mMutex);
    mReturned.push_back(std::move(event));
}

void CUDAEventPool::CollectReturned()
{
    {
        const std::lock_guard lock(mMutex);
        std::move(mReturned.begin(), mReturned.end(), std::back_inserter(mIdle));
        mReturned.clear();
    }
    if (mIdle.size() > kMaxIdleEvents)
        mIdle.resize(kMaxIdleEvents);
}

DriverHandle<CUevent> CUDAEventPool::TakeIdleOrCreate()
{
    CollectReturned();
    if (!mIdle.empty()) {
        DriverHandle<CUevent> event = std::move(mIdle.back());
        mIdle.pop_back();
        return event;
    }
    CUevent event = nullptr;
    if (CUDA().cuEventCreate(&event, CU_EVENT_DEFAULT) != CUDA_SUCCESS)
        return {};
    return OwnInContext(mContext, event, CUDA().cuEventDestroy);
}

} // namespace ZV
