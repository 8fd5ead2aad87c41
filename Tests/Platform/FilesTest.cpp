/*
 * Tests files, atomic replacement, paths and dynamic libraries on the real file system. Tests that
 * write do so in a TemporaryFolder of their own and read the bytes back through the two ReadAll
 * helpers. Functions that return a number give 0 for success and a negative value for failure. The
 * library test loads and unloads a module whose location the build supplies as LOADABLE_PATH.
 */
#include "IsLoaded.h"
#include "TemporaryFolder.h"

#include <ZUZ/File.h>
#include <ZUZ/Paths.h>
#include <moxcore/Dir.h>
#include <moxcore/DynamicLibrary.h>

#include <gtest/gtest.h>

#include <thread>

// True where opening a file may fail while another thread replaces it.
extern const bool kReplacingMayFailAnOpen;

namespace {

using moxcore::filesupport::Dir;
using moxcore::utility::DynamicLibrary;
using std::filesystem::path;
using ZUZ::File;

std::string ReadAll(File& file)
{
    const size_t size = file.SizeOnDisk();
    // One byte more than the file holds, so that Read meets the end of the file. That has to count
    // as success, with the true number of bytes reported.
    std::string bytes(size + 1, '?');
    size_t bytesRead = 0;
    EXPECT_EQ(file.Read(bytes.data(), bytes.size(), bytesRead), 0);
    EXPECT_EQ(bytesRead, size);
    return bytes.substr(0, size);
}

std::string ReadAll(const path& name)
{
    File file;
    EXPECT_EQ(file.Create(name, File::Mode::kRead), 0);
    return ReadAll(file);
}

TEST(File, ReplacesAndAppendsBytesAsTheyAre)
{
    const TemporaryFolder folder;
    const path name = folder.Path() / "stream";
    File file;
    // Reopens the same File for each write and reads the result through a second one while the
    // first is still open, so the bytes must be visible without closing it.
    const auto write = [&](File::Mode mode, std::string_view bytes) {
        size_t bytesWritten = 0;
        EXPECT_EQ(file.Create(name, mode), 0);
        EXPECT_EQ(file.Write(bytes.data(), bytes.size(), bytesWritten), 0);
        EXPECT_EQ(bytesWritten, bytes.size());
        return ReadAll(name);
    };
    // A line feed and the byte 0x1a would be altered or taken for the end of the file in Windows
    // text mode.
    EXPECT_EQ(write(File::Mode::kAppend, "a\n\x1a"), "a\n\x1a");
    // The octal escape is needed because a hexadecimal one would take in the "b" that follows.
    EXPECT_EQ(write(File::Mode::kAppend, "b"), "a\n\032b");
    EXPECT_EQ(write(File::Mode::kReplace, "c"), "c");
}

TEST(File, ReportsWhatCannotBeDone)
{
    const TemporaryFolder folder;
    const path name = folder.Path() / "file";
    File file;
    char byte = 0;
    size_t count = 0;
    EXPECT_LT(file.Create(name, File::Mode::kRead), 0);
    EXPECT_LT(file.Create(folder.Path(), File::Mode::kRead), 0);
    // After two failed calls of Create there is no open file, and both transfers have to say so.
    EXPECT_LT(file.Read(&byte, 1, count), 0);
    EXPECT_LT(file.Write(&byte, 1, count), 0);
    EXPECT_EQ(file.SizeOnDisk(), 0u);

    // A file opened for replacing cannot be read, and one opened for reading cannot be written.
    ASSERT_EQ(file.Create(name, File::Mode::kReplace), 0);
    EXPECT_LT(file.Read(&byte, 1, count), 0);
    ASSERT_EQ(file.Create(name, File::Mode::kRead), 0);
    EXPECT_LT(file.Write(&byte, 1, count), 0);
}

TEST(File, RacingAtomicWritersNeverShowAPart)
{
    const TemporaryFolder folder;
    const path name = folder.Path() / "program.ocl";
    // The contents differ in both letter and length, so a mixture or a shortened file matches
    // neither.
    const std::string contents[] = {std::string(100000, 'a'), std::string(70000, 'b')};
    // Gives the readers a complete file to find from the start.
    ASSERT_EQ(ZUZ::WriteFileAtomically(name, contents[0]), 0);
    const auto writeAndRead = [&](const std::string& content) {
        for (int i = 0; i < 30; ++i) {
            // Windows refuses to replace a file that is being read.
            static_cast<void>(ZUZ::WriteFileAtomically(name, content));
            File file;
            if (file.Create(name, File::Mode::kRead) < 0) {
                EXPECT_TRUE(kReplacingMayFailAnOpen);
                continue;
            }
            const std::string found = ReadAll(file);
            EXPECT_TRUE(found == contents[0] || found == contents[1]);
        }
    };
    {
        const std::jthread other(writeAndRead, contents[0]);
        writeAndRead(contents[1]);
    }
    ASSERT_EQ(ZUZ::WriteFileAtomically(name, "last"), 0);
    EXPECT_EQ(ReadAll(name), "last");

    // A folder cannot be replaced by a file. The listing afterwards shows that no temporary file
    // was left behind by this or by the race.
    std::filesystem::create_directory(folder.Path() / "folder");
    EXPECT_LT(ZUZ::WriteFileAtomically(folder.Path() / "folder", "bytes"), 0);
    EXPECT_EQ(Dir(folder.Path()).Files(), std::vector<path>{name});
}

TEST(Paths, FoldersAreMadeUpToTheLastSeparator)
{
    using namespace ZUZ::PathUtils;
    const TemporaryFolder folder;
    const Dir cache = Dir(folder.Path()).Child("Common").Child("PTX");
    // Without a separator at its end the path counts as a file's name, so "Common" is created but
    // "PTX" is not.
    EXPECT_TRUE(PreparePathForWrite(cache.FullPath()));
    EXPECT_TRUE(cache.Parent().Exists());
    EXPECT_FALSE(cache.Exists());
    EXPECT_TRUE(cache.Files().empty());

    // Adding the slash twice lengthens the path by one character, and the parent stays the same.
    const path withSlash = AddTrailingSlash(AddTrailingSlash(cache.FullPath()));
    EXPECT_EQ(withSlash.native().size(), cache.FullPath().native().size() + 1);
    EXPECT_EQ(Dir(withSlash).Parent().FullPath(), cache.Parent().FullPath());
    // With the separator "PTX" itself is created, which the write below relies on.
    EXPECT_TRUE(PreparePathForWrite(withSlash));

    ASSERT_EQ(ZUZ::WriteFileAtomically(withSlash / "file", ""), 0);
    // A file stands where a folder would be needed.
    EXPECT_FALSE(PreparePathForWrite(withSlash / "file" / "below"));
    EXPECT_TRUE(ZUZ::MakeStdString(folder.Path()).ends_with("\xc3\xa9\xe2\x82\xac"));
}

TEST(Paths, TheApplicationFolderHoldsThisProgram)
{
    const auto files = Dir::AppDir().Files();
    // The stem leaves out an extension such as .exe.
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const path& file) { return file.stem() == "FilesTest"; }));
}

TEST(DynamicLibrary, UnloadsUnlessKept)
{
    DynamicLibrary library;
    library = DynamicLibrary(LOADABLE_PATH);
    ASSERT_TRUE(library);
    EXPECT_EQ(library.Find<int (*)(int)>("Twice")(21), 42);
    EXPECT_EQ(library.Find("Missing"), nullptr);

    // Assigning the failed load gives up the library held before, which the IsLoaded check below
    // confirms.
    library = DynamicLibrary("NoSuchDriver");
    EXPECT_FALSE(library || DynamicLibrary(""));
    // An empty library must find nothing, not even a symbol that the process itself has.
    EXPECT_EQ(library.Find("malloc"), nullptr);
    EXPECT_FALSE(ZV::Testing::IsLoaded(LOADABLE_PATH));

    // The temporary goes at the end of this statement, yet the module stays. This has to come
    // last, because the check for unloading above would fail afterwards.
    DynamicLibrary(LOADABLE_PATH).KeepLoaded();
    EXPECT_TRUE(ZV::Testing::IsLoaded(LOADABLE_PATH));
}

} // namespace
