#include "Queue/DriverEvent.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <chrono>
#include <thread>

namespace ZV {
namespace {

constexpr std::chrono::milliseconds kQueryInterval(1);

class FinishedEvent final : public Event
{
public:
    explicit FinishedEvent(bool succeeded) : mSucceeded(succeeded) {}

    bool IsComplete() override { return true; }
    float ElapsedTime(const EventPtr& end) override
    {
        if (end)
            end->Wait();
        return 0.0f;
    }
    void Wait() override {}
    void* GetHandle() override { return nullptr; }
    bool HasFailed() override { return !mSucceeded; }

private:
    const bool mSucceeded;
};

} // namespace

Event::~Event() = default;

bool DriverEvent::IsComplete()
{
    if (mOutcome == Status::kPending && Query() == Status::kComplete)
        mOutcome = Status::kComplete;
    return mOutcome != Status::kPending;
}

void DriverEvent::Wait()
{
    if (IsComplete())
        return;
    Status status = Synchronize() ? Status::kComplete : Query();
    for (; status == Status::kPending; status = Query())
        std::this_thread::sleep_for(kQueryInterval);
    mOutcome = status;
}

bool DriverEvent::HasFailed()
{
    const Status outcome = mOutcome;
    return (outcome == Status::kPending ? Query() : outcome) == Status::kFailed;
}

EventPtr MakeFinishedEvent(bool succeeded)
{
    return boost::make_shared<FinishedEvent>(succeeded);
}

} // namespace ZV
