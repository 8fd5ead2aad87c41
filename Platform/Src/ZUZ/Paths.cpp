/*
 * Converts between paths and Unicode text, and prepares or looks up folders.
 */
#include <ZUZ/Paths.h>

#include "moxcore/System.h"

#include <moxcore/Strings.h>

namespace ZUZ {

std::string MakeStdString(const std::filesystem::path& path)
{
    // Passing through UTF-8 explicitly gives the same bytes on each platform, whatever its native
    // path encoding.
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::filesystem::path MakePath(std::u16string_view text)
{
    const std::string utf8 = moxcore::utility::UTF16to8(text);
    // The char8_t type tells the path that the text is UTF-8; plain chars would be read in the
    // native encoding.
    return std::u8string(utf8.begin(), utf8.end());
}

std::filesystem::path PathUtils::AddTrailingSlash(const std::filesystem::path& path)
{
    // Turns "a/b" into "a/b/" and leaves "a/b/" as it is.
    return path / "";
}

bool PathUtils::PreparePathForWrite(const std::filesystem::path& path)
{
    if (!path.has_parent_path())
        return true;
    // What counts is the outcome: another process may be creating the same folders.
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    return std::filesystem::is_directory(path.parent_path(), error);
}

std::filesystem::path DirectoryRegistry::FindDirectory(std::string_view key)
{
    if (key != kSharedDocuments) {
        return {};
    }
    return PathUtils::AddTrailingSlash(moxcore::system::UserDataFolder() / moxcore::system::kProductFolder);
}

} // namespace ZUZ
