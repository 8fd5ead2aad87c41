// A host that loads the library at run time. The program links neither it nor the platform library.

#include "IsLoaded.h"
#include "Renderer.h"

#include <Simulation/Simulation.h>
#include <gtest/gtest.h>
#include <moxcore/DynamicLibrary.h>

#include <cstdlib>
#include <string>
#include <thread>

#define CALL(module, function, ...) (module).Find<decltype(&(function))>(#function)(__VA_ARGS__)

namespace ZV::Testing {
namespace {

using moxcore::utility::DynamicLibrary;

void LoadWorkAndUnload(bool hostMode)
{
    const DynamicLibrary renderer(RENDERER_FILE);
    ASSERT_TRUE(renderer && IsLoaded(LIBRARY_FILE));
    CALL(renderer, StartRenderer, hostMode);
    EXPECT_TRUE(CALL(renderer, Render, ));
    EXPECT_TRUE(CALL(renderer, CatchException, ));
    EXPECT_TRUE(CALL(renderer, LeaveWorkInFlight, ));
    CALL(renderer, StopRenderer, );
}

TEST(Lifetime, AHostLoadsAndUnloadsTheLibraryRepeatedly)
{
    // Not on the main thread: on Linux a library that was started there stays loaded, to see the process exit.
    std::thread([] {
        // A platform library that stays shows what the library has left in its registries.
        for (const bool platformStays : {false, true}) {
            const DynamicLibrary platform(platformStays ? PLATFORM_FILE : "");
            for (const bool hostMode : {false, true, true, false}) {
                LoadWorkAndUnload(hostMode);
                EXPECT_FALSE(IsLoaded(LIBRARY_FILE));
                EXPECT_EQ(IsLoaded(PLATFORM_FILE), platformStays);
                EXPECT_EQ(Simulation::LiveHandles(), (std::map<std::string, size_t>()));
            }
        }
    }).join();
    LoadWorkAndUnload(true);
    EXPECT_EQ(Simulation::TakeViolations(), std::vector<std::string>());
}

TEST(Lifetime, AHostExitsWithoutTerminate)
{
    constexpr int kOwnStatus = 42;
    const auto exitAfter = [](std::chrono::milliseconds delay) {
        const DynamicLibrary renderer(RENDERER_FILE);
        CALL(renderer, StartRenderer, true);
        const bool isBusy = CALL(renderer, LeaveWorkInFlight, );
        std::this_thread::sleep_for(delay);
        std::exit(isBusy ? kOwnStatus : EXIT_FAILURE);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with kernels running. A helper thread of the CUDA simulator that has just run its last block is
    // joined a moment later, and ThreadSanitizer would report it as leaked. The child is a new process, which reads
    // its options afresh.
    if (const char* options = std::getenv("TSAN_OPTIONS")) {
        static std::string setting = "TSAN_OPTIONS=" + std::string(options) + ":report_thread_leaks=0";
        putenv(setting.data());
    }
    // The delays catch the preload, which the release of the device has started, at different points.
    for (const int delay : {0, 3, 20})
        EXPECT_EXIT(exitAfter(std::chrono::milliseconds(delay)), ::testing::ExitedWithCode(kOwnStatus), "") << delay;
}

} // namespace
} // namespace ZV::Testing
