/*
 * Keeps named pages, each with a callback that prints its text on demand. One mutex guards them
 * and stays locked while a callback prints, so once another thread's unregistering returns, that
 * page is no longer printing. The mutex is recursive so that a callback may call these functions
 * itself.
 */
#include <moxcore/DebugMonitor.h>

#include <moxcore/Immortal.h>

#include <map>
#include <memory>
#include <mutex>

namespace moxcore::debug {

namespace {

struct Monitor
{
    std::recursive_mutex mMutex; ///< Held while a page prints.
    std::map<std::string, std::shared_ptr<const DebugMonitorCallback>> mPages;
};

Monitor& GetMonitor()
{
    static utility::Immortal<Monitor> monitor;
    return *monitor;
}

} // namespace

bool RegisterDebugMonitorCallback(const std::string& page, DebugMonitorCallback callback)
{
    auto shared = std::make_shared<const DebugMonitorCallback>(std::move(callback));
    Monitor& monitor = GetMonitor();
    const std::lock_guard lock(monitor.mMutex);
    // Leaves the previous callback in `shared`, which is declared before the lock and so destroyed
    // after it is released. True means the page is new; otherwise its callback has been replaced.
    monitor.mPages[page].swap(shared);
    return shared == nullptr;
}

bool UnregisterDebugMonitorCallback(const std::string& page)
{
    Monitor& monitor = GetMonitor();
    const std::lock_guard lock(monitor.mMutex);
    return !monitor.mPages.extract(page).empty();
}

std::vector<std::string> ListDebugMonitorPages()
{
    Monitor& monitor = GetMonitor();
    const std::lock_guard lock(monitor.mMutex);
    std::vector<std::string> names;
    names.reserve(monitor.mPages.size());
    for (const auto& [name, callback] : monitor.mPages)
        names.push_back(name);
    return names;
}

std::optional<U16String> PrintDebugMonitorPage(const std::string& page)
{
    Monitor& monitor = GetMonitor();
    const std::lock_guard lock(monitor.mMutex);
    const auto entry = monitor.mPages.find(page);
    if (entry == monitor.mPages.end())
        return std::nullopt;
    // The callback may unregister its own page.
    const auto callback = entry->second;
    UTF16StringStream stream;
    (*callback)(stream);
    return stream.GetText();
}

} // namespace moxcore::debug
