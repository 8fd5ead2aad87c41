#pragma once

#include <map>
#include <mutex>
#include <vector>

/// Values by key, safe from any thread. A value is never destroyed under the lock.
template <typename Key, typename Value>
class Registry
{
public:
    /// False, with nothing changed, when the key is taken.
    bool Add(const Key& key, const Value& value)
    {
        const std::lock_guard lock(mMutex);
        return mValues.emplace(key, value).second;
    }

    void Remove(const Key& key)
    {
        typename std::map<Key, Value>::node_type removed;
        const std::lock_guard lock(mMutex);
        removed = mValues.extract(key);
    }

    /// A value-initialised Value when the key is unknown.
    Value Find(const Key& key) const
    {
        const std::lock_guard lock(mMutex);
        const auto found = mValues.find(key);
        return found == mValues.end() ? Value() : found->second;
    }

    /// In the order of their keys.
    std::vector<Value> Values() const
    {
        const std::lock_guard lock(mMutex);
        std::vector<Value> values;
        values.reserve(mValues.size());
        for (const auto& entry : mValues)
            values.push_back(entry.second);
        return values;
    }

private:
    mutable std::mutex mMutex;
    std::map<Key, Value> mValues;
};
