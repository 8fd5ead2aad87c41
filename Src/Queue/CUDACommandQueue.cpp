#include "Queue/CUDACommandQueue.h"

#include "Queue/CUDAEventPool.h"
#include "Zuraver/Event.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace ZV {
namespace {

DriverHandle<CUstream> CreateStream(const DriverHandle<CUcontext>& context)
{
    CUstream stream = nullptr;
    if (CUDA().cuStreamCreate(&stream, 0) != CUDA_SUCCESS)
        return {};
    return OwnInContext(context, stream, CUDA().cuStreamDestroy);
}

/// A driver sets its copy engines up on first use. This takes that pause at start-up instead of on the first frame.
void WarmUpStream(CUstream stream)
{
    constexpr size_t kBytes = 16;
    void* host = nullptr;
    if (CUDA().cuMemAllocHost(&host, kBytes) != CUDA_SUCCESS)
        return;
    CUdeviceptr device = 0;
    if (CUDA().cuMemAlloc(&device, kBytes) == CUDA_SUCCESS) {
        for (int pass = 0; pass < 2; ++pass) {
            CUDA().cuMemcpyHtoDAsync(device, host, kBytes, stream);
            CUDA().cuCtxSynchronize();
        }
        CUDA().cuMemFree(device);
    }
    CUDA().cuMemFreeHost(host);
}

} // namespace

DriverQueuePtr CUDACommandQueue::Create(const DriverHandle<CUcontext>& context, bool useDefaultStream)
{
    const auto queue = boost::make_shared<CUDACommandQueue>();
    queue->mEventPool = boost::make_shared<CUDAEventPool>(context);
    if (!useDefaultStream) {
        queue->mSpareStream = CreateStream(context);
        WarmUpStream(queue->mSpareStream.get());
        queue->mCopyStream = CreateStream(context);
        queue->mMainStream = CreateStream(context);
    }
    return queue;
}

EventPtr CUDACommandQueue::EnqueueMarker()
{
    return mEventPool->Acquire(mMainStream.get());
}

void CUDACommandQueue::WaitForEvent(const EventPtr& event)
{
    if (!event || event->IsComplete())
        return;
    const auto handle = static_cast<CUevent>(event->GetHandle());
    // When the stream cannot be made to wait, the thread has to.
    if (handle && CUDA().cuStreamWaitEvent(mMainStream.get(), handle, 0) != CUDA_SUCCESS)
        event->Wait();
}

Result CUDACommandQueue::LaunchKernel2D(void* kernel, uint32_t gridX, uint32_t gridY, uint32_t blockX, uint32_t blockY,
                                        EventPtr* event)
{
    const auto function = static_cast<CUfunction>(kernel);
    CUresult result = CUDA().cuFuncSetBlockShape(function, static_cast<int>(blockX), static_cast<int>(blockY), 1);
    if (result == CUDA_SUCCESS)
        result =
            CUDA().cuLaunchGridAsync(function, static_cast<int>(gridX), static_cast<int>(gridY), mMainStream.get());
    return Conclude(result, mMainStream.get(), event);
}

Result CUDACommandQueue::CopyHostToDevice(const void* source, void* destination, size_t bytes, EventPtr* event, bool)
{
    CUstream stream = mMainStream.get();
    return Conclude(CUDA().cuMemcpyHtoDAsync(ToDeviceAddress(destination), source, bytes, stream), stream, event);
}

Result CUDACommandQueue::CopyDeviceToHost(const void* source, void* destination, size_t bytes, EventPtr* event,
                                          bool sameQueue)
{
    CUstream stream = mMainStream.get();
    if (!sameQueue && event) {
        // Unless the copy stream is sure to wait for the work so far, the copy stays behind it on the main stream.
        const EventPtr marker = EnqueueMarker();
        const auto handle = static_cast<CUevent>(marker->GetHandle());
        if (handle && CUDA().cuStreamWaitEvent(mCopyStream.get(), handle, 0) == CUDA_SUCCESS)
            stream = mCopyStream.get();
    }
    return Conclude(CUDA().cuMemcpyDtoHAsync(destination, ToDeviceAddress(source), bytes, stream), stream, event);
}

Result CUDACommandQueue::CopyRows(const ByteRows& source, const ByteRows& destination, size_t widthInBytes, size_t rows)
{
    // Unified addresses, since a buffer may be host memory that the device can reach.
    CUDA_MEMCPY2D copy{};
    copy.srcMemoryType = CU_MEMORYTYPE_UNIFIED;
    copy.srcDevice = ToDeviceAddress(source.mBuffer) + source.mOffset;
    copy.srcPitch = source.mRowBytes;
    copy.dstMemoryType = CU_MEMORYTYPE_UNIFIED;
    copy.dstDevice = ToDeviceAddress(destination.mBuffer) + destination.mOffset;
    copy.dstPitch = destination.mRowBytes;
    copy.WidthInBytes = widthInBytes;
    copy.Height = rows;
    return ToResult(CUDA().cuMemcpy2DAsync(&copy, mMainStream.get()));
}

void CUDACommandQueue::Finish()
{
    if (CUDA().cuCtxSynchronize() == CUDA_SUCCESS)
        return;
    mEventPool->Acquire(mMainStream.get())->Wait();
    mEventPool->Acquire(mCopyStream.get())->Wait();
}

Result CUDACommandQueue::Conclude(CUresult result, CUstream stream, EventPtr* event)
{
    if (event)
        *event = mEventPool->Acquire(stream);
    return ToResult(result);
}

} // namespace ZV
