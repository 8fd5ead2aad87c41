#pragma once

#include <moxcore/Export.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace ZUZ {

/// The path as UTF-8 on every system, which path::string() is not.
ZV_PLATFORM_API std::string MakeStdString(const std::filesystem::path& path);

/// The path that this text names. What is not valid UTF-16 becomes U+FFFD, where path's constructor would throw.
ZV_PLATFORM_API std::filesystem::path MakePath(std::u16string_view text);

namespace PathUtils {

/// Adds a separator unless the path is empty or ends in one.
ZV_PLATFORM_API std::filesystem::path AddTrailingSlash(const std::filesystem::path& path);

/// Creates the missing folders up to the last separator of `path`, and answers whether they all exist now.
ZV_PLATFORM_API bool PreparePathForWrite(const std::filesystem::path& path);

} // namespace PathUtils

namespace DirectoryRegistry {

/// Documents that the applications share: $XDG_DATA_HOME/Zuraver/ on Linux.
inline constexpr std::string_view kSharedDocuments = "moxshared.documents";

/// The folder, which need not exist, with a trailing separator. Empty for an unknown key.
ZV_PLATFORM_API std::filesystem::path FindDirectory(std::string_view key);

} // namespace DirectoryRegistry

} // namespace ZUZ
