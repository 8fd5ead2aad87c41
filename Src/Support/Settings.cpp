/*
 * Reads settings as text from the debug database, handing over the default as text too, and
 * converts what comes back.
 */
#include "Support/Settings.h"

#include <moxcore/DebugDatabase.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace ZV {

using moxcore::debug::DebugDatabase;

bool GetDebugBool(std::string_view key, bool defaultValue)
{
    return DebugDatabase::Instance().GetEntry(key, defaultValue ? "true" : "false") == "true";
}

int GetDebugInt(std::string_view key, int defaultValue)
{
    const std::string text = DebugDatabase::Instance().GetEntry(key, std::to_string(defaultValue));
    // strtoll saturates on overflow, and the clamp then brings 3000000000 down to 2147483647.
    return static_cast<int>(std::clamp<long long>(std::strtoll(text.c_str(), nullptr, 10), INT_MIN, INT_MAX));
}

} // namespace ZV
