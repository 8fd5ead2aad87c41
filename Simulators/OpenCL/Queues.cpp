// Command queues and events.
#include "Bodies.h"
#include "Simulation/Simulation.h"

#include <algorithm>

namespace OpenCLSimulator {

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
    Check(GetRuntime().clWaitForEvents(count, events));
    return fails ? CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST : CL_SUCCESS;
}

cl_int GetEventInfo(Call& call, cl_event event, cl_event_info name, size_t room, void* value, size_t* size)
{
    if (name != CL_EVENT_COMMAND_EXECUTION_STATUS)
        return GetRuntime().clGetEventInfo(event, name, room, value, size);

    cl_int status = CL_QUEUED;
    Check(GetRuntime().clGetEventInfo(event, name, sizeof status, &status, nullptr));
    if (status == CL_COMPLETE && call.Use<Event>(event)->mWorkFails)
        status = CL_OUT_OF_RESOURCES;
    return Answer{room, value, size}.Value<cl_int>(status);
}

void RegisterEvent(const Call& call, cl_event handle)
{
    auto event = std::make_shared<Event>();
    event->mContext = call.mContext;
    event->mWorkFails = Simulation::GetNumber("OPENCL_WORK_FAILS", false) != 0;
    Register(kKindOf<cl_event>, handle, std::move(event));
}

} // namespace OpenCLSimulator
