// The library's settings, which are entries of the host's debug database. Each is read afresh where it is used.
// Docs/Settings.md lists them.
#pragma once

#include <string_view>

namespace ZV {

/// A key that is set is true only when its text is exactly "true".
bool GetDebugBool(std::string_view key, bool defaultValue);

/// The decimal number that the text starts with, held to the range of int; 0 when it starts with none.
int GetDebugInt(std::string_view key, int defaultValue);

} // namespace ZV
