#pragma once

#include "Zuraver/Types.h"

#include <ZUZ/Allocator.h>
#include <moxcore/Threads.h>

#include <mutex>

namespace ZV {

/// The end of some work on a device. Safe from any thread, and also after its device has been terminated.
class ZV_API Event
{
public:
    virtual ~Event();

    /// Does not block. Work that failed counts as complete only once it has been waited for.
    virtual bool IsComplete() = 0;

    /// Waits for `end`, and returns the milliseconds from this event to it. 0 when the two are not timed: OpenCL events
    /// are timed only while the device profiles its kernels.
    virtual float ElapsedTime(const EventPtr& end) = 0;

    /// Blocks until the work has completed or failed.
    virtual void Wait() = 0;

    /// A CUevent or a cl_event, which stays the event's own. Null when the driver made none.
    virtual void* GetHandle() = 0;

    /// Whether the work ended in an error, or the driver can no longer tell how it ended. Does not block. After Wait,
    /// this says whether the results can be trusted.
    virtual bool HasFailed() { return false; }
};

/// An event that is handed out before its work has been enqueued. Once the producer has set the queued event, it
/// answers for that. Until then Wait gives up after five seconds with an assertion, and GetHandle asserts and is null.
class ZV_API FutureEvent final : public ZUZ::Allocated<FutureEvent>, public Event
{
public:
    /// `captured` is the event that ElapsedTime measures from. It may be empty.
    explicit FutureEvent(EventPtr captured = {});

    void SetQueuedEvent(EventPtr event);
    /// Empty until it has been set.
    EventPtr GetQueuedEvent() const;

    bool IsComplete() override;
    float ElapsedTime(const EventPtr& end) override;
    void Wait() override;
    void* GetHandle() override;
    bool HasFailed() override;

private:
    moxcore::threads::Gate mGate;
    const EventPtr mCapturedEvent;
    mutable std::mutex mMutex;
    EventPtr mQueuedEvent;
};

} // namespace ZV
