/*
 * A lock for many readers or one writer, held by thread ID, with mWriter at 0 while nobody writes.
 * Readers are counted per thread, so each shared Acquire needs its own Release.
 */
#include "Device/ReservationLock.h"

#include <moxcore/Threads.h>

namespace ZV {

using moxcore::threads::GetCurrentThreadID;

void ReservationLock::Acquire(bool exclusive)
{
    const uint32_t thread = GetCurrentThreadID();
    std::unique_lock lock(mMutex);
    // A thread's own shared hold counts too, so it must be released before asking for exclusive
    // access.
    mReleased.wait(lock, [&] { return mWriter == 0 && (!exclusive || mReaders.empty()); });
    if (exclusive)
        mWriter = thread;
    else
        ++mReaders[thread];
}

bool ReservationLock::Release(bool exclusive)
{
    const uint32_t thread = GetCurrentThreadID();
    const std::lock_guard lock(mMutex);
    if (exclusive) {
        if (mWriter != thread)
            return false;
        mWriter = 0;
    } else {
        const auto reader = mReaders.find(thread);
        if (reader == mReaders.end())
            return false;
        // The entry must go at zero, since a writer waits for an empty map.
        if (--reader->second == 0)
            mReaders.erase(reader);
    }
    mReleased.notify_all();
    return true;
}

bool ReservationLock::IsHeldExclusivelyByCurrentThread() const
{
    const std::lock_guard lock(mMutex);
    return mWriter == GetCurrentThreadID();
}

} // namespace ZV
