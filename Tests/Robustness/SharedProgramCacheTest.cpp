/*
 * Has two processes fill one program cache on disk at the same time, then checks that it holds one
 * pair of files for each of the two modules and that a third process compiles nothing. RunUser
 * starts USER_PROGRAM through the shell and reads the count it printed from a file.
 */
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>

namespace {

namespace fs = std::filesystem;

/// How many modules the process compiled, or -1 when it failed.
int RunUser(const fs::path& folder, const std::string& name, int processCount)
{
    std::ostringstream command;
    // Streaming a path puts it in quotes, so folders with spaces reach the shell whole.
    command << "XDG_CONFIG_HOME=" << folder / "config"
            << " " << fs::path(USER_PROGRAM) << " " << folder / "meetings"
            << " " << processCount << " >" << folder / name;
    int compiled = -1;
    if (std::system(command.str().c_str()) == 0)
        std::ifstream(folder / name) >> compiled;
    return compiled;
}

TEST(SharedProgramCache, IsWholeAfterTwoProcessesHaveFilledItAtOnce)
{
    const TemporaryFolder folder;
    auto first = std::async(std::launch::async, RunUser, folder.Path(), "first", 2);
    EXPECT_GT(RunUser(folder.Path(), "second", 2), 0);
    EXPECT_GT(first.get(), 0);

    std::map<fs::path, int> filesByExtension;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.Path() / "config")) {
        if (entry.is_regular_file())
            ++filesByExtension[entry.path().extension()];
    }
    EXPECT_EQ(filesByExtension, (std::map<fs::path, int>{{".digest", 2}, {".ocl", 2}}));
    EXPECT_EQ(RunUser(folder.Path(), "third", 1), 0);
}

} // namespace
