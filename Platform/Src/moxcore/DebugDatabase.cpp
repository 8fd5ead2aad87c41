/*
 * Keeps texts by key for the whole process behind one mutex; setting a key again replaces its
 * text.
 */
#include <moxcore/DebugDatabase.h>

#include <moxcore/Immortal.h>

namespace moxcore::debug {

DebugDatabase& DebugDatabase::Instance()
{
    static utility::Immortal<DebugDatabase> database;
    return *database;
}

void DebugDatabase::SetEntry(std::string_view key, std::string_view text)
{
    const std::lock_guard lock(mMutex);
    mEntries.insert_or_assign(U8String(key), U8String(text));
}

void DebugDatabase::RemoveEntry(std::string_view key)
{
    const std::lock_guard lock(mMutex);
    mEntries.erase(U8String(key));
}

U8String DebugDatabase::GetEntry(std::string_view key, std::string_view defaultText) const
{
    const std::lock_guard lock(mMutex);
    const auto entry = mEntries.find(key);
    // Copied while the lock is still held, so the caller's text outlasts a later change or
    // removal.
    return entry == mEntries.end() ? U8String(defaultText) : entry->second;
}

} // namespace moxcore::debug
