/*
 * Locates the application's folders and inspects directories, treating file system errors as
 * absence instead of throwing them.
 */
#include <moxcore/Dir.h>

#include "moxcore/System.h"

#include <algorithm>

namespace moxcore::filesupport {

Dir Dir::AppDir()
{
    return commondirs::ExecutableDir();
}

Dir Dir::PrefDir()
{
    return Dir(system::UserSettingsFolder() / system::kProductFolder / "Preferences" / "1.0");
}

Dir Dir::Parent() const
{
    // The parent path of "a/b/" is only "a/b".
    return Dir(mPath.has_filename() ? mPath.parent_path() : mPath.parent_path().parent_path());
}

bool Dir::Exists() const
{
    std::error_code error;
    return std::filesystem::is_directory(mPath, error);
}

std::vector<std::filesystem::path> Dir::Files() const
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // An error ends the loop, so an unreadable folder gives an empty list and a later failure
    // gives the files found so far.
    for (std::filesystem::directory_iterator entry(mPath, error), end; !error && entry != end; entry.increment(error)) {
        // Has its own error code, so a broken link is skipped without ending the loop.
        if (std::error_code brokenLink; entry->is_regular_file(brokenLink))
            files.push_back(entry->path());
    }
    // Directories are listed in no particular order.
    std::sort(files.begin(), files.end());
    return files;
}

Dir commondirs::ExecutableDir()
{
    return Dir(system::ExecutablePath().parent_path());
}

} // namespace moxcore::filesupport
