#pragma once

#include <map>
#include <mutex>
#include <optional>

namespace ZV {

/// Callbacks by id, safe from any thread. They are handed out as copies and found by id, so one that is running may
/// add and remove callbacks, itself included.
template <typename Callback>
class CallbackRegistry
{
public:
    /// Ids start at 1, and are never used again.
    int Add(Callback callback)
    {
        const std::lock_guard lock(mMutex);
        mCallbacks.emplace(++mLastID, std::move(callback));
        return mLastID;
    }

    void Remove(int id)
    {
        typename Callbacks::node_type removed; // Destroyed after the lock has gone.
        const std::lock_guard lock(mMutex);
        removed = mCallbacks.extract(id);
    }

    std::optional<Callback> Find(int id) const
    {
        const std::lock_guard lock(mMutex);
        const auto found = mCallbacks.find(id);
        return found == mCallbacks.end() ? std::nullopt : std::optional(found->second);
    }

    /// The first callback after `id`, whose id that becomes. Start with 0.
    std::optional<Callback> Next(int& id) const
    {
        const std::lock_guard lock(mMutex);
        const auto next = mCallbacks.upper_bound(id);
        if (next == mCallbacks.end())
            return std::nullopt;
        id = next->first;
        return next->second;
    }

private:
    using Callbacks = std::map<int, Callback>;

    mutable std::mutex mMutex;
    Callbacks mCallbacks;
    int mLastID = 0;
};

} // namespace ZV
