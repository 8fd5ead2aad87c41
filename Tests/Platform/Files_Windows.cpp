/*
 * Checks on Windows that settings lie under APPDATA and shared documents under LOCALAPPDATA.
 */
#include <ZUZ/Paths.h>
#include <moxcore/Dir.h>

#include <gtest/gtest.h>

#include <cstdlib>

extern const bool kReplacingMayFailAnOpen = true;

namespace {

using std::filesystem::path;

TEST(Paths, LieInTheUsersKnownFolders)
{
    EXPECT_EQ(moxcore::filesupport::Dir::PrefDir().Parent().Parent().FullPath(),
              path(_wgetenv(L"APPDATA")) / "Zuraver");
    // Appending an empty path adds the trailing separator that FindDirectory gives.
    EXPECT_EQ(ZUZ::DirectoryRegistry::FindDirectory("moxshared.documents"),
              path(_wgetenv(L"LOCALAPPDATA")) / "Zuraver" / "");
}

} // namespace
