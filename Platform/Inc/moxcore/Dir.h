#pragma once

#include <moxcore/Export.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace moxcore::filesupport {

/// The place of a folder, which need not exist. File-system errors are answers here, never exceptions.
class ZV_PLATFORM_API Dir
{
public:
    explicit Dir(std::filesystem::path path) : mPath(std::move(path)) {}

    /// The application's folder, which is that of its executable.
    static Dir AppDir();

    /// The user's preferences, two levels below the folder that the applications share: on Linux
    /// $XDG_CONFIG_HOME/Zuraver/Preferences/1.0. The environment is read at each call.
    static Dir PrefDir();

    Dir Parent() const;
    Dir Child(const std::filesystem::path& name) const { return Dir(mPath / name); }
    const std::filesystem::path& FullPath() const { return mPath; }

    bool Exists() const;

    /// The full paths of the files, and links to files, directly in the folder, sorted. None when it cannot be read.
    std::vector<std::filesystem::path> Files() const;

private:
    std::filesystem::path mPath;
};

namespace commondirs {

ZV_PLATFORM_API Dir ExecutableDir();

} // namespace commondirs

} // namespace moxcore::filesupport
