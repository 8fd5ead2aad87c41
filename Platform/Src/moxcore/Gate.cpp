#include <moxcore/Threads.h>

#include <algorithm>
#include <chrono>

namespace moxcore::threads {

void Gate::Open()
{
    // Notifying under the lock lets a waiter destroy the gate as soon as it has passed.
    const std::lock_guard lock(mMutex);
    mIsOpen = true;
    mOpened.notify_all();
}

void Gate::PassThrough() const
{
    std::unique_lock lock(mMutex);
    mOpened.wait(lock, [this] { return mIsOpen; });
}

bool Gate::PassThrough(int64_t milliseconds) const
{
    // Much more would overflow the clock's nanoseconds, and end the wait at once.
    constexpr std::chrono::milliseconds kLongestWait = std::chrono::years(10);
    const std::chrono::milliseconds limit(std::min<int64_t>(milliseconds, kLongestWait.count()));

    std::unique_lock lock(mMutex);
    return milliseconds <= 0 ? mIsOpen : mOpened.wait_for(lock, limit, [this] { return mIsOpen; });
}

} // namespace moxcore::threads
