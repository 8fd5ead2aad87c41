#pragma once

#include <moxcore/Export.h>
#include <moxcore/Strings.h>

#include <map>
#include <mutex>
#include <string_view>

namespace moxcore::debug {

/// Settings as texts by key, which the host sets and its libraries read. Safe from any thread.
class ZV_PLATFORM_API DebugDatabase
{
public:
    /// The process's database. It starts empty.
    static DebugDatabase& Instance();

    void SetEntry(std::string_view key, std::string_view text);
    void RemoveEntry(std::string_view key);

    /// `defaultText` when the key is not set.
    U8String GetEntry(std::string_view key, std::string_view defaultText) const;

private:
    mutable std::mutex mMutex;
    std::map<U8String, U8String, std::less<>> mEntries;
};

} // namespace moxcore::debug
