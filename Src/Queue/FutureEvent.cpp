#include "Support/Diagnostics.h"
#include "Zuraver/Event.h"

namespace ZV {
namespace {

constexpr int kQueuedEventTimeoutMilliseconds = 5000;

} // namespace

FutureEvent::FutureEvent(EventPtr captured) : mCapturedEvent(std::move(captured)) {}

void FutureEvent::SetQueuedEvent(EventPtr event)
{
    {
        const std::lock_guard lock(mMutex);
        mQueuedEvent.swap(event);
    }
    mGate.Open();
}

EventPtr FutureEvent::GetQueuedEvent() const
{
    const std::lock_guard lock(mMutex);
    return mQueuedEvent;
}

bool FutureEvent::IsComplete()
{
    const EventPtr queued = GetQueuedEvent();
    return queued && queued->IsComplete();
}

float FutureEvent::ElapsedTime(const EventPtr& end)
{
    return mCapturedEvent ? mCapturedEvent->ElapsedTime(end) : 0.0f;
}

void FutureEvent::Wait()
{
    const bool timedOut = !GetQueuedEvent() && !mGate.PassThrough(kQueuedEventTimeoutMilliseconds);
    ZV_ASSERT(!timedOut, "ZV::FutureEvent::Wait", "Timeout on Zuraver Wait for queued event");
    if (const EventPtr queued = GetQueuedEvent())
        queued->Wait();
}

void* FutureEvent::GetHandle()
{
    // An assertion handler may block, as a host's dialog does, and the producer and every other reader of this event
    // must go on meanwhile: the lock is held only for the read. The report names the member that is missing.
    const EventPtr queued = GetQueuedEvent();
    static std::atomic<bool> ignoreAssertion;
    if (!queued && !ignoreAssertion)
        RaiseAssertion(ignoreAssertion, "mQueuedEvent", "", __FILE__, __LINE__, "ZV::FutureEvent::GetHandle");
    return queued ? queued->GetHandle() : nullptr;
}

bool FutureEvent::HasFailed()
{
    const EventPtr queued = GetQueuedEvent();
    return queued && queued->HasFailed();
}

} // namespace ZV
