// Command queues and events.
//
// Oclgrind runs a queue within the call that flushes it or waits for it, and spins when it comes to an open user event.
// So while a context has one, flushes are put off and waits let other threads in.
#include "Bodies.h"
#include "Simulation/Simulation.h"

#include <algorithm>
#include <utility>

namespace OpenCLSimulator {
namespace {

cl_int StatusOf(cl_event event)
{
    cl_int status = CL_QUEUED;
    Check(GetRuntime().clGetEventInfo(event, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status, nullptr));
    return status;
}

void AwaitUserEvents(const Context& context)
{
    if (context.mOpenUserEvents > 0)
        RuntimeScope::Await([&] { return context.mOpenUserEvents == 0; });
}

} // namespace

cl_int GetCommandQueueInfo(Call& call, cl_command_queue queue, cl_command_queue_info name, size_t room, void* value,
                           size_t* size)
{
    if (name == CL_QUEUE_DEVICE)
        return Answer{room, value, size}.Value<cl_device_id>(call.mContext->mDevice->Handle());
    return GetRuntime().clGetCommandQueueInfo(queue, name, room, value, size);
}

cl_int EnqueueWaitForEvents(Call&, cl_command_queue queue, cl_uint count, const cl_event* events)
{
    // The runtimes have only the newer form.
    return count == 0 ? CL_INVALID_VALUE : GetRuntime().clEnqueueBarrierWithWaitList(queue, count, events, nullptr);
}

cl_int WaitForEvents(Call& call, cl_uint count, const cl_event* events)
{
    const bool fails = std::any_of(events, events + count, [&](cl_event e) { return call.Use<Event>(e)->mWorkFails; });
    if (std::any_of(events, events + count, [](cl_event event) { return StatusOf(event) > CL_COMPLETE; }))
        AwaitUserEvents(*call.mContext);
    Check(GetRuntime().clWaitForEvents(count, events));
    return fails ? CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST : CL_SUCCESS;
}

cl_int GetEventInfo(Call& call, cl_event event, cl_event_info name, size_t room, void* value, size_t* size)
{
    if (name != CL_EVENT_COMMAND_EXECUTION_STATUS)
        return GetRuntime().clGetEventInfo(event, name, room, value, size);

    cl_int status = StatusOf(event);
    if (status == CL_COMPLETE && call.Use<Event>(event)->mWorkFails)
        status = CL_OUT_OF_RESOURCES;
    return Answer{room, value, size}.Value<cl_int>(status);
}

cl_int Flush(Call& call, cl_command_queue queue)
{
    if (call.mContext->mOpenUserEvents == 0)
        return GetRuntime().clFlush(queue);
    call.mContext->mDeferredFlushes.push_back(queue);
    return CL_SUCCESS;
}

cl_int Finish(Call& call, cl_command_queue queue)
{
    AwaitUserEvents(*call.mContext);
    return GetRuntime().clFinish(queue);
}

cl_event CreateUserEvent(Call& call, cl_context context)
{
    cl_event event = Create(GetRuntime().clCreateUserEvent, context);
    if (GetRuntime().mIsOclgrind)
        ++call.mContext->mOpenUserEvents;
    return event;
}

cl_int SetUserEventStatus(Call& call, cl_event event, cl_int status)
{
    Check(GetRuntime().clSetUserEventStatus(event, status));
    if (GetRuntime().mIsOclgrind && --call.mContext->mOpenUserEvents == 0) {
        for (cl_command_queue queue : std::exchange(call.mContext->mDeferredFlushes, {})) {
            if (FindObject(kKindOf<cl_command_queue>, queue))
                GetRuntime().clFlush(queue);
        }
    }
    return CL_SUCCESS;
}

void RegisterEvent(const Call& call, cl_event handle)
{
    auto event = std::make_shared<Event>();
    event->mContext = call.mContext;
    event->mWorkFails = Simulation::GetNumber("OPENCL_WORK_FAILS", false) != 0;
    Register(kKindOf<cl_event>, handle, std::move(event));
}

} // namespace OpenCLSimulator
