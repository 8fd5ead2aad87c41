#pragma once

#include "Drivers/OpenCL.h"
#include "Queue/DriverQueue.h"

namespace ZV {

/// Whatever hands out an event also submits its work, so that a wait never stalls on a queue that nobody flushed. Other
/// work is left for the runtime to batch.
class OpenCLCommandQueue final : public DriverQueue
{
public:
    /// Empty when the runtime refuses.
    static DriverQueuePtr Create(cl_device_id device, cl_context context, bool profiling);

    void* GetHandle() override { return mMainQueue.get(); }
    EventPtr EnqueueMarker() override;
    EventPtr WrapEvent(void* nativeEvent) override;
    void WaitForEvent(const EventPtr& event) override;
    Result LaunchKernel2D(void* kernel, uint32_t gridX, uint32_t gridY, uint32_t blockX, uint32_t blockY,
                          EventPtr* event) override;
    void Flush() override;
    Result CopyHostToDevice(const void* source, void* destination, size_t bytes, EventPtr* event, bool) override;
    Result CopyDeviceToHost(const void* source, void* destination, size_t bytes, EventPtr* event,
                            bool sameQueue) override;
    Result CopyRows(const ByteRows& source, const ByteRows& destination, size_t widthInBytes, size_t rows) override;
    void Finish() override;

private:
    DriverHandle<cl_command_queue> mSpareQueue;
    DriverHandle<cl_command_queue> mCopyQueue;
    DriverHandle<cl_command_queue> mMainQueue;
};

} // namespace ZV
