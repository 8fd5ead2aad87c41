#include "Queue/OpenCLCommandQueue.h"

#include "Queue/DriverEvent.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace ZV {
namespace {

class OpenCLEvent final : public ZUZ::Allocated<OpenCLEvent>, public DriverEvent
{
public:
    explicit OpenCLEvent(DriverHandle<cl_event> event) : mEvent(std::move(event)) {}

    float ElapsedTime(const EventPtr& end) override
    {
        if (!end)
            return 0.0f;
        end->Wait();
        const auto* openCLEnd = dynamic_cast<const OpenCLEvent*>(end.get());
        const cl_ulong from = EndInNanoseconds();
        const cl_ulong to = openCLEnd ? openCLEnd->EndInNanoseconds() : 0;
        return from != 0 && to > from ? static_cast<float>(to - from) * 1e-6f : 0.0f;
    }

    void* GetHandle() override { return mEvent.get(); }

private:
    Status Query() override
    {
        cl_int status = CL_QUEUED;
        const cl_int result =
            CL().clGetEventInfo(mEvent.get(), CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof(status), &status, nullptr);
        if (result != CL_SUCCESS || status < 0)
            return Status::kFailed;
        return status == CL_COMPLETE ? Status::kComplete : Status::kPending;
    }

    bool Synchronize() override
    {
        cl_event event = mEvent.get();
        return CL().clWaitForEvents(1, &event) == CL_SUCCESS;
    }

    /// 0 when the event is not timed.
    cl_ulong EndInNanoseconds() const
    {
        cl_ulong stamp = 0;
        CL().clGetEventProfilingInfo(mEvent.get(), CL_PROFILING_COMMAND_END, sizeof(stamp), &stamp, nullptr);
        return stamp;
    }

    const DriverHandle<cl_event> mEvent;
};

/// Submits the work of `queue`, and takes over `event`, which belongs to its last command. Where the runtime gave no
/// event or will not submit, the work is waited for here.
EventPtr Submit(cl_command_queue queue, cl_event event)
{
    DriverHandle<cl_event> handle = Own(event, CL().clReleaseEvent);
    if (!handle || CL().clFlush(queue) != CL_SUCCESS)
        return MakeFinishedEvent(CL().clFinish(queue) == CL_SUCCESS);
    return EventPtr(new OpenCLEvent(std::move(handle)));
}

/// `command` enqueues on `queue`, given where to put its event.
template <typename Command>
Result Enqueue(cl_command_queue queue, EventPtr* event, Command command)
{
    cl_event native = nullptr;
    const cl_int result = command(event ? &native : nullptr);
    if (event)
        *event = Submit(queue, result == CL_SUCCESS ? native : nullptr);
    return ToResult(result);
}

EventPtr EnqueueMarkerOn(cl_command_queue queue)
{
    EventPtr marker;
    Enqueue(queue, &marker, [&](cl_event* native) { return CL().clEnqueueMarker(queue, native); });
    return marker;
}

Result EnqueueCopy(cl_command_queue queue, const void* source, void* destination, size_t bytes, EventPtr* event)
{
    return Enqueue(queue, event, [&](cl_event* native) {
        return CL().clEnqueueCopyBuffer(queue, ToMemObject(source), ToMemObject(destination), 0, 0, bytes, 0, nullptr,
                                        native);
    });
}

void WaitOnQueue(cl_command_queue queue, Event& event)
{
    auto handle = static_cast<cl_event>(event.GetHandle());
    // When the queue cannot be made to wait, the thread has to.
    if (handle && CL().clEnqueueWaitForEvents(queue, 1, &handle) != CL_SUCCESS)
        event.Wait();
}

} // namespace

DriverQueuePtr OpenCLCommandQueue::Create(cl_device_id device, cl_context context, bool profiling)
{
    const auto queue = boost::make_shared<OpenCLCommandQueue>();
    for (auto* member : {&queue->mSpareQueue, &queue->mCopyQueue, &queue->mMainQueue}) {
        *member = Own(CL().clCreateCommandQueue(context, device, profiling ? CL_QUEUE_PROFILING_ENABLE : 0, nullptr),
                      CL().clReleaseCommandQueue);
        if (!*member)
            return {};
    }
    return queue;
}

EventPtr OpenCLCommandQueue::EnqueueMarker()
{
    return EnqueueMarkerOn(mMainQueue.get());
}

EventPtr OpenCLCommandQueue::WrapEvent(void* nativeEvent)
{
    return Submit(mMainQueue.get(), static_cast<cl_event>(nativeEvent));
}

void OpenCLCommandQueue::WaitForEvent(const EventPtr& event)
{
    if (event)
        WaitOnQueue(mMainQueue.get(), *event);
}

Result OpenCLCommandQueue::LaunchKernel2D(void* kernel, uint32_t gridX, uint32_t gridY, uint32_t blockX,
                                          uint32_t blockY, EventPtr* event)
{
    const size_t local[] = {blockX, blockY};
    const size_t global[] = {gridX * local[0], gridY * local[1]};
    const bool runtimeChooses = blockX == 1 && blockY == 1;
    return Enqueue(mMainQueue.get(), event, [&](cl_event* native) {
        return CL().clEnqueueNDRangeKernel(mMainQueue.get(), static_cast<cl_kernel>(kernel), 2, nullptr, global,
                                           runtimeChooses ? nullptr : local, 0, nullptr, native);
    });
}

void OpenCLCommandQueue::Flush()
{
    CL().clFlush(mMainQueue.get());
}

Result OpenCLCommandQueue::CopyHostToDevice(const void* source, void* destination, size_t bytes, EventPtr* event, bool)
{
    return EnqueueCopy(mMainQueue.get(), source, destination, bytes, event);
}

Result OpenCLCommandQueue::CopyDeviceToHost(const void* source, void* destination, size_t bytes, EventPtr* event,
                                            bool sameQueue)
{
    if (sameQueue || !event)
        return EnqueueCopy(mMainQueue.get(), source, destination, bytes, event);
    WaitOnQueue(mCopyQueue.get(), *EnqueueMarker());
    return EnqueueCopy(mCopyQueue.get(), source, destination, bytes, event);
}

Result OpenCLCommandQueue::CopyRows(const ByteRows& source, const ByteRows& destination, size_t widthInBytes,
                                    size_t rows)
{
    const size_t sourceOrigin[] = {source.mOffset, 0, 0};
    const size_t destinationOrigin[] = {destination.mOffset, 0, 0};
    const size_t region[] = {widthInBytes, rows, 1};
    return ToResult(CL().clEnqueueCopyBufferRect(
        mMainQueue.get(), ToMemObject(source.mBuffer), ToMemObject(destination.mBuffer), sourceOrigin,
        destinationOrigin, region, source.mRowBytes, 0, destination.mRowBytes, 0, 0, nullptr, nullptr));
}

void OpenCLCommandQueue::Finish()
{
    for (cl_command_queue queue : {mMainQueue.get(), mCopyQueue.get()}) {
        if (CL().clFinish(queue) != CL_SUCCESS)
            EnqueueMarkerOn(queue)->Wait();
    }
}

} // namespace ZV
