#include <ZUZ/File.h>
#include <ZUZ/Paths.h>
#include <moxcore/Dir.h>
#include <moxcore/DynamicLibrary.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using moxcore::filesupport::Dir;
using moxcore::utility::DynamicLibrary;

TEST(File, AFullDiskFailsTheWriteItself)
{
    for (const size_t size : {1, 100000}) {
        ZUZ::File file;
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
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(sharedSettings(), "/somebody/.config/Zuraver");

    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ZUZ::DirectoryRegistry::FindDirectory("moxshared.documents"), "/somebody/.local/share/Zuraver/");
    EXPECT_EQ(ZUZ::DirectoryRegistry::FindDirectory("unknown"), "");
}

TEST(DynamicLibrary, UnloadsUnlessKept)
{
    const auto isLoaded = [] {
        void* module = dlopen(LOADABLE_PATH, RTLD_NOW | RTLD_NOLOAD);
        return module && dlclose(module) == 0;
    };
    DynamicLibrary library;
    library = DynamicLibrary(LOADABLE_PATH);
    ASSERT_TRUE(library);
    EXPECT_EQ(library.Find<int (*)(int)>("Twice")(21), 42);
    EXPECT_EQ(library.Find("Missing"), nullptr);

    library = DynamicLibrary("libNoSuchDriver.so.1");
    EXPECT_FALSE(library || DynamicLibrary(""));
    EXPECT_EQ(library.Find("malloc"), nullptr);
    EXPECT_FALSE(isLoaded());

    DynamicLibrary(LOADABLE_PATH).KeepLoaded();
    EXPECT_TRUE(isLoaded());
}

} // namespace
