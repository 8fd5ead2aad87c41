#pragma once

#include <moxcore/Export.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace moxcore::threads {

/// The system's number of the calling thread: never 0, and distinct among live threads.
ZV_PLATFORM_API uint32_t GetCurrentThreadID();

/// A mutex that its holder may lock again. `site` is a literal that names the locking operation.
class RecursiveMutex
{
public:
    void Lock(const char* site)
    {
        mMutex.lock();
        mLastSite = site;
    }
    void Unlock() { mMutex.unlock(); }

    // For the standard library's locks.
    void lock() { Lock(""); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex mMutex;
    const char* mLastSite = ""; ///< For whoever looks at a deadlock in a debugger.
};

class [[nodiscard]] ScopedLock
{
public:
    ScopedLock(RecursiveMutex& mutex, const char* site) : mMutex(mutex) { mMutex.Lock(site); }
    ~ScopedLock() { mMutex.Unlock(); }

    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    RecursiveMutex& mMutex;
};

/// Holds threads until it is opened, and then stays open. Whoever passes sees what the opener wrote before, and may
/// destroy the gate at once when nobody else waits.
class ZV_PLATFORM_API Gate
{
public:
    explicit Gate(bool isOpen = false) : mIsOpen(isOpen) {}

    void Open();

    /// Waits without a limit.
    void PassThrough() const;

    /// Whether the gate is open or opens in time. A limit of 0 or less only looks.
    [[nodiscard]] bool PassThrough(int64_t milliseconds) const;

private:
    mutable std::mutex mMutex;
    mutable std::condition_variable mOpened;
    bool mIsOpen;
};

} // namespace moxcore::threads
