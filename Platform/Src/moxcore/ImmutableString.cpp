#include <moxcore/ImmutableString.h>

#include <moxcore/Immortal.h>

#include <map>
#include <mutex>

namespace moxcore::utility {

namespace {

struct Table
{
    // Recursive, since a shared pointer that fails to allocate calls its deleter at once.
    std::recursive_mutex mMutex;
    std::map<std::string, std::weak_ptr<const std::string>, std::less<>> mTexts;
};

Table& GetTable()
{
    static Immortal<Table> table;
    return *table;
}

void Forget(const std::string* text)
{
    const std::unique_ptr<const std::string> owner(text);
    Table& table = GetTable();
    const std::lock_guard lock(table.mMutex);
    // Another thread may have interned the same text anew since the last reference went.
    if (const auto entry = table.mTexts.find(*text); entry != table.mTexts.end() && entry->second.expired()) {
        table.mTexts.erase(entry);
    }
}

} // namespace

ImmutableString ImmutableString::CreateDynamic(std::string_view text)
{
    ImmutableString result;
    if (text.empty()) {
        return result;
    }

    Table& table = GetTable();
    const std::lock_guard lock(table.mMutex);
    auto& entry = table.mTexts[std::string(text)];
    result.mText = entry.lock();
    if (!result.mText) {
        result.mText.reset(new std::string(text), Forget);
        entry = result.mText;
    }
    return result;
}

} // namespace moxcore::utility
