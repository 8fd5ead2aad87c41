#pragma once

#include <moxcore/Export.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace ZUZ {

inline constexpr int32_t kResult_FileError = static_cast<int32_t>(0xa00a0002);

/// A binary file, closed on destruction. Every result is 0 or kResult_FileError. For one thread at a time.
class ZV_PLATFORM_API File
{
public:
    enum class Mode
    {
        kRead,    ///< The file must exist.
        kReplace, ///< Creates the file, or empties it.
        kAppend,  ///< Creates the file, or writes after what it holds.
    };

    /// Opens `path`, after closing what was open.
    [[nodiscard]] int32_t Create(const std::filesystem::path& path, Mode mode);

    /// Reading less than `size` because the file ends is a success.
    [[nodiscard]] int32_t Read(void* buffer, size_t size, size_t& outBytesRead);

    /// Succeeds only when the system has taken every byte, so a full disk shows here. After a failure
    /// `outBytesWritten` is 0, though the file may hold some of the bytes.
    [[nodiscard]] int32_t Write(const void* buffer, size_t size, size_t& outBytesWritten);

    /// Some file systems report a failed write only now.
    int32_t Close();

    /// 0 when no file is open.
    uint64_t SizeOnDisk();

private:
    std::fstream mStream;
    Mode mMode = Mode::kRead;
};

/// Writes under a unique temporary name beside `path`, then renames: other threads and processes see the old content or
/// the new, never a part. On failure the old file stays, and no temporary one does. On Windows the file cannot be
/// replaced while it is open, and may fail to open while it is being replaced.
[[nodiscard]] ZV_PLATFORM_API int32_t WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

} // namespace ZUZ
