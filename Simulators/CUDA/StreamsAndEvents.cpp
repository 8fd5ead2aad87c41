// As on hardware, an event can be queried, waited for and destroyed on a thread without a context.
#include "Context.h"
#include "EntryPoints.h"

namespace Simulation::CUDA {
namespace {

struct Event : Object
{
    // Invalid until the event is first recorded, which Query and Await take as an operation that
    // has ended.
    Completion mRecorded;
};

void RequireNoFlags(unsigned flags)
{
    Require(flags == 0, "the simulator supports no flags here", CUDA_ERROR_NOT_SUPPORTED);
}

} // namespace

CUresult cuStreamCreate(CUstream* stream, unsigned flags)
{
    CUstream& result = Pointee(stream);
    RequireNoFlags(flags);
    const auto context = Context::Current();
    result = ToHandle<CUstream>(Register(context->AddStream(), "CUstream", context->mKey));
    return CUDA_SUCCESS;
}

CUresult cuStreamDestroy(CUstream stream)
{
    Unregister(Find<Stream>(stream)->mKey);
    return CUDA_SUCCESS;
}

CUresult cuStreamQuery(CUstream stream)
{
    return Query(Context::Current()->FindStream(stream)->Last());
}

CUresult cuStreamSynchronize(CUstream stream)
{
    if (!stream)
        return cuCtxSynchronize();
    // A copy, because Await lets other calls in, and those may enqueue more work or destroy the
    // stream. Work that is queued after this point is not waited for.
    const Completion last = Find<Stream>(stream)->Last();
    return Await(last);
}

CUresult cuStreamWaitEvent(CUstream stream, CUevent event, unsigned flags)
{
    RequireNoFlags(flags);
    // The empty work does nothing but hold its place in the stream until the event's completion
    // has ended. It is the completion recorded at the time of this call that counts.
    Context::Current()->Enqueue(stream, {}, FindAnywhere<Event>(event)->mRecorded);
    return CUDA_SUCCESS;
}

CUresult cuEventCreate(CUevent* event, unsigned flags)
{
    CUevent& result = Pointee(event);
    RequireNoFlags(flags);
    result = ToHandle<CUevent>(Register(std::make_shared<Event>(), "CUevent", Context::Current()->mKey));
    return CUDA_SUCCESS;
}

CUresult cuEventDestroy(CUevent event)
{
    Unregister(FindAnywhere<Event>(event)->mKey);
    return CUDA_SUCCESS;
}

CUresult cuEventRecord(CUevent handle, CUstream stream)
{
    const auto event = Find<Event>(handle);
    // The marker ends after the work that was queued in the stream before it. Recording an event
    // again replaces its earlier completion.
    event->mRecorded = Context::Current()->Enqueue(stream, {});
    return CUDA_SUCCESS;
}

CUresult cuEventQuery(CUevent event)
{
    return Query(FindAnywhere<Event>(event)->mRecorded);
}

CUresult cuEventSynchronize(CUevent event)
{
    return Await(FindAnywhere<Event>(event)->mRecorded);
}

CUresult cuEventElapsedTime(float* milliseconds, CUevent startEvent, CUevent endEvent)
{
    const Completion start = FindAnywhere<Event>(startEvent)->mRecorded;
    const Completion end = FindAnywhere<Event>(endEvent)->mRecorded;
    for (const Completion& completion : {start, end}) {
        // An event that was never recorded is an error here, though cuEventQuery reports success
        // for it. The start is checked first, so its error wins when both have one.
        if (const CUresult result = completion.valid() ? Query(completion) : CUDA_ERROR_INVALID_HANDLE)
            return result;
    }
    // Both times were taken when a stream's thread finished the marker. A distance of 2500
    // microseconds gives 2.5, and events passed in the wrong order give a negative number.
    Pointee(milliseconds) = std::chrono::duration<float, std::milli>(end.get().mTime - start.get().mTime).count();
    return CUDA_SUCCESS;
}

} // namespace Simulation::CUDA
