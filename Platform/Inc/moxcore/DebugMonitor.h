// Named pages of live figures, which libraries supply and the host shows. Everything here is safe from any thread.
#pragma once

#include <moxcore/Export.h>
#include <moxcore/Strings.h>

#include <boost/function.hpp>

#include <optional>
#include <string>
#include <vector>

namespace moxcore::debug {

/// Called on the printing thread, by one thread at a time. It must not wait for a thread that registers or unregisters.
using DebugMonitorCallback = boost::function<void(UTF16StringStream&)>;

/// Replaces a page of the same name. Returns whether the name is new.
ZV_PLATFORM_API bool RegisterDebugMonitorCallback(const std::string& page, DebugMonitorCallback callback);

/// Waits for a print in progress, so what the callback uses may be destroyed afterwards. Returns whether the page was
/// registered.
ZV_PLATFORM_API bool UnregisterDebugMonitorCallback(const std::string& page);

/// In alphabetical order.
ZV_PLATFORM_API std::vector<std::string> ListDebugMonitorPages();

/// Nothing when there is no such page.
ZV_PLATFORM_API std::optional<U16String> PrintDebugMonitorPage(const std::string& page);

} // namespace moxcore::debug
