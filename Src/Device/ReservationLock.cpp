#include "Device/ReservationLock.h"

#include <moxcore/Threads.h>

namespace ZV {

using moxcore::threads::GetCurrentThreadID;

void ReservationLock::Acquire(bool exclusive)
{
    std::unique_lock lock(mMutex);
    mReleased.wait(lock, [&] { return mWriter == 0 && (!exclusive || mReaderCount == 0); });
    if (exclusive)
        mWriter = GetCurrentThreadID();
    else
        ++mReaderCount;
}

bool ReservationLock::Release(bool exclusive)
{
    const std::lock_guard lock(mMutex);
    if (exclusive ? mWriter != GetCurrentThreadID() : mReaderCount == 0)
        return false;
    if (exclusive)
        mWriter = 0;
    else
        --mReaderCount;
    mReleased.notify_all();
    return true;
}

bool ReservationLock::IsHeldExclusivelyByCurrentThread() const
{
    const std::lock_guard lock(mMutex);
    return mWriter == GetCurrentThreadID();
}

} // namespace ZV
