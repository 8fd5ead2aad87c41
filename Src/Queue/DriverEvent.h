#pragma once

#include "Zuraver/Event.h"

#include <atomic>

namespace ZV {

/// What the events of both frameworks share: an answer is asked for only until it is final, and a wait does not end
/// early merely because the driver refused to block.
class DriverEvent : public Event
{
public:
    bool IsComplete() final;
    void Wait() final;
    bool HasFailed() final;

protected:
    enum class Status
    {
        kPending,
        kComplete,
        kFailed,
    };

    virtual Status Query() = 0;
    /// Whether the driver blocked until the work had completed.
    virtual bool Synchronize() = 0;

private:
    /// kFailed only after a wait: a query that fails once says nothing final.
    std::atomic<Status> mOutcome = Status::kPending;
};

/// Stands in for an event that the driver would not make, once its work has been waited for in another way.
EventPtr MakeFinishedEvent(bool succeeded);

} // namespace ZV
