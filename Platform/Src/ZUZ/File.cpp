/*
 * Wraps a file stream so that each call reports its own outcome as a result code, and can replace
 * a whole file in one step. Create comes before Read and Write: it closes the previous file and
 * remembers the mode, which Read checks.
 */
#include <ZUZ/File.h>

#include <ZUZ/ZUZUnknown.h>
#include <moxcore/Guid.h>

namespace ZUZ {

namespace {

int32_t ResultOf(bool succeeded)
{
    return succeeded ? kResult_Success : kResult_FileError;
}

std::ios::openmode OpenModeOf(File::Mode mode)
{
    switch (mode) {
    case File::Mode::kReplace:
        return std::ios::out | std::ios::trunc;
    case File::Mode::kAppend:
        return std::ios::out | std::ios::app;
    case File::Mode::kRead:
        break;
    }
    return std::ios::in;
}

} // namespace

int32_t File::Create(const std::filesystem::path& path, Mode mode)
{
    // Opening a stream that is still open would fail.
    Close();
    // Some systems open a folder for reading, and give it an enormous size.
    if (std::error_code error; std::filesystem::is_directory(path, error))
        return kResult_FileError;
    // Without a buffer every write reaches the system, and fails, in the call that makes it.
    mStream.rdbuf()->pubsetbuf(nullptr, 0);
    mStream.open(path, OpenModeOf(mode) | std::ios::binary);
    mMode = mode;
    return ResultOf(mStream.is_open());
}

int32_t File::Read(void* buffer, size_t size, size_t& outBytesRead)
{
    outBytesRead = 0;
    if (!mStream.is_open() || mMode != Mode::kRead)
        return kResult_FileError;
    // Forgets the end of file met by an earlier read. Asking for 16 bytes when 10 are left
    // succeeds with a count of 10, and the next read succeeds with 0.
    mStream.clear();
    mStream.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
    outBytesRead = static_cast<size_t>(mStream.gcount());
    return ResultOf(!mStream.bad());
}

int32_t File::Write(const void* buffer, size_t size, size_t& outBytesWritten)
{
    mStream.clear();
    const bool succeeded =
        mStream.is_open() && mStream.write(static_cast<const char*>(buffer), static_cast<std::streamsize>(size));
    // All or nothing: after a failure the count is 0, even if some bytes have reached the file.
    outBytesWritten = succeeded ? size : 0;
    return ResultOf(succeeded);
}

int32_t File::Close()
{
    // Closing a file that is not open succeeds.
    return ResultOf(!mStream.is_open() || mStream.rdbuf()->close());
}

uint64_t File::SizeOnDisk()
{
    // By seeking, since the path may name another file by now.
    std::filebuf& file = *mStream.rdbuf();
    const auto position = file.pubseekoff(0, std::ios::cur);
    const std::streamoff size = file.pubseekoff(0, std::ios::end);
    file.pubseekpos(position);
    // A failed seek gives -1, which is reported as 0.
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

int32_t WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    // In the target's own folder, so that the rename need not cross file systems. The unique name
    // keeps concurrent writers apart.
    const auto temporary = path.parent_path() / (moxcore::utility::Guid::CreateUnique().AsString() + ".tmp");

    File file;
    size_t bytesWritten = 0;
    const bool isWritten = file.Create(temporary, File::Mode::kReplace) == kResult_Success &&
                           file.Write(bytes.data(), bytes.size(), bytesWritten) == kResult_Success;
    // Closed before the rename, and a failure here counts like a failed write.
    const bool isClosed = file.Close() == kResult_Success;

    std::error_code error;
    if (isWritten && isClosed) {
        std::filesystem::rename(temporary, path, error);
        if (!error)
            return kResult_Success;
    }
    // The target has not been replaced; only the temporary file goes.
    std::filesystem::remove(temporary, error);
    return kResult_FileError;
}

} // namespace ZUZ
