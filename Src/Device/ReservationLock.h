#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace ZV {

/// A reader-writer lock that knows its writer, and that lets readers past a waiting writer. A reader may be waiting for
/// work that another reader has yet to start, as a decoder's parser does for its copies; holding that one back would
/// stall all three.
class ReservationLock
{
public:
    void Acquire(bool exclusive);
    /// False, with nothing changed, when the calling thread has no such hold.
    bool Release(bool exclusive);
    bool IsHeldExclusivelyByCurrentThread() const;

private:
    mutable std::mutex mMutex;
    std::condition_variable mReleased;
    /// The shared holds of each thread that has any. A release must not end another thread's, since the teardown
    /// counts on an exclusive hold shutting every reader out.
    std::map<uint32_t, uint32_t> mReaders;
    uint32_t mWriter = 0;
};

} // namespace ZV
