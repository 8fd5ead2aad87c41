#pragma once

#include "Calls.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace Simulation::Codec {

/// A value that was never a handle before, so that a stale handle or one of another kind is always noticed.
inline void* NewHandle()
{
    static std::atomic<uintptr_t> last = 0xc0dec0000000;
    return reinterpret_cast<void*>(++last);
}

/// The live objects of one kind, kept in step with the register of handles. Safe from any thread.
template <class T>
class HandleTable
{
public:
    /// `kind` is a literal. `invalidHandle` is the code that a bad handle is refused with.
    HandleTable(const char* kind, int invalidHandle) : mKind(kind), mInvalidHandle(invalidHandle) {}

    void* Add(std::shared_ptr<T> object)
    {
        void* handle = NewHandle();
        const std::lock_guard lock(mMutex);
        mEntries[handle].mObject = std::move(object);
        HandleCreated(mKind, handle);
        return handle;
    }

    /// A null handle is a plain error, as on hardware. Any other that is not alive is a violation.
    std::shared_ptr<T> Find(const void* handle) const
    {
        FailUnless(handle != nullptr, mInvalidHandle);
        const std::lock_guard lock(mMutex);
        const auto found = mEntries.find(handle);
        Require(found != mEntries.end(), mInvalidHandle, "a handle is not alive, or belongs elsewhere");
        return found->second.mObject;
    }

    void Remove(const void* handle)
    {
        const std::lock_guard lock(mMutex);
        mEntries.erase(handle);
        HandleDestroyed(mKind, handle);
    }

    /// The call that would have released `handle` was made to fail. The handle stays valid, for a second attempt, but
    /// AnyOwed and CountOwed no longer see it.
    std::shared_ptr<T> RefuseRelease(const void* handle)
    {
        std::shared_ptr<T> object = Find(handle);
        const std::lock_guard lock(mMutex);
        mEntries.at(handle).mReleaseRefused = true;
        HandleReleaseRefused(mKind, handle);
        return object;
    }

    /// The objects that satisfy `predicate` and that the caller has still to release.
    template <class Predicate>
    int64_t CountOwed(Predicate predicate) const
    {
        const std::lock_guard lock(mMutex);
        int64_t count = 0;
        for (const auto& [handle, entry] : mEntries)
            count += !entry.mReleaseRefused && predicate(*entry.mObject);
        return count;
    }

    bool AnyOwed() const
    {
        return CountOwed([](const T&) { return true; }) > 0;
    }

private:
    struct Entry
    {
        std::shared_ptr<T> mObject;
        bool mReleaseRefused = false;
    };

    const char* mKind;
    int mInvalidHandle;
    mutable std::mutex mMutex;
    std::map<const void*, Entry> mEntries;
};

} // namespace Simulation::Codec
