#pragma once

#include "Drivers/CUDA.h"
#include "Queue/DriverQueue.h"

namespace ZV {

class CUDAEventPool;

class CUDACommandQueue final : public DriverQueue
{
public:
    /// `context` is current. Never empty: the work of a stream that cannot be made goes to the default stream, as all
    /// work does with `useDefaultStream`.
    static DriverQueuePtr Create(const DriverHandle<CUcontext>& context, bool useDefaultStream);

    void* GetHandle() override { return mMainStream.get(); }
    EventPtr EnqueueMarker() override;
    EventPtr WrapEvent(void*) override { return {}; }
    void WaitForEvent(const EventPtr& event) override;
    Result LaunchKernel2D(void* kernel, uint32_t gridX, uint32_t gridY, uint32_t blockX, uint32_t blockY,
                          EventPtr* event) override;
    void Flush() override {}
    Result CopyHostToDevice(const void* source, void* destination, size_t bytes, EventPtr* event, bool) override;
    Result CopyDeviceToHost(const void* source, void* destination, size_t bytes, EventPtr* event,
                            bool sameQueue) override;
    Result CopyRows(const ByteRows& source, const ByteRows& destination, size_t widthInBytes, size_t rows) override;
    void Finish() override;

private:
    /// Hands out the event of an operation on `stream`, and maps its result.
    Result Conclude(CUresult result, CUstream stream, EventPtr* event);

    boost::shared_ptr<CUDAEventPool> mEventPool;
    DriverHandle<CUstream> mSpareStream;
    DriverHandle<CUstream> mCopyStream;
    DriverHandle<CUstream> mMainStream;
};

} // namespace ZV
