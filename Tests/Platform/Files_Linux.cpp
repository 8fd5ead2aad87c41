/*
 * Checks on Linux that a write to a full disk fails at once and counts no bytes, and that the
 * settings and documents folders are worked out from the environment anew at each call.
 */
#include <ZUZ/File.h>
#include <ZUZ/Paths.h>
#include <moxcore/Dir.h>

#include <gtest/gtest.h>

#include <cstdlib>

extern const bool kReplacingMayFailAnOpen = false;

namespace {

using moxcore::filesupport::Dir;

TEST(File, AFullDiskFailsTheWriteItself)
{
    for (const size_t size : {1, 100000}) {
        ZUZ::File file;
        // Starts at 1, so that the 0 expected below can only come from Write.
        size_t bytesWritten = 1;
        ASSERT_EQ(file.Create("/dev/full", ZUZ::File::Mode::kAppend), 0);
        EXPECT_LT(file.Write(std::string(size, 'x').data(), size, bytesWritten), 0);
        EXPECT_EQ(bytesWritten, 0u);
    }
}

TEST(Paths, FollowTheXdgVariablesAtEachCall)
{
    const auto sharedSettings = [] { return Dir::PrefDir().Parent().Parent().FullPath(); };
    setenv("HOME", "/somebody", 1);
    setenv("XDG_CONFIG_HOME", "/settings/", 1);
    EXPECT_EQ(sharedSettings(), "/settings/Zuraver");
    // A relative path is ignored, and the folder falls back to .config under HOME.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(sharedSettings(), "/somebody/.config/Zuraver");

    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ZUZ::DirectoryRegistry::FindDirectory("moxshared.documents"), "/somebody/.local/share/Zuraver/");
    EXPECT_EQ(ZUZ::DirectoryRegistry::FindDirectory("unknown"), "");
}

} // namespace
