#pragma once

#include <moxcore/Guid.h>

#include <filesystem>

/// An empty folder with a name beyond ASCII, removed with all that it holds.
class TemporaryFolder
{
public:
    TemporaryFolder() { std::filesystem::create_directory(mPath += u"-\u00e9\u20ac"); }
    ~TemporaryFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(mPath, error);
    }

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath =
        std::filesystem::temp_directory_path() / moxcore::utility::Guid::CreateUnique().AsString();
};
