/*
 * Checks that a device in host mode loads its modules in the background, and that one outside it
 * does not. The tests wait for the trace that ends a round of loading, then look modules up and
 * compare load counts.
 */
#include "Fixtures.h"

namespace ZV::Testing {
namespace {

OpenCLModuleLoader::Callback Providing(const char* module)
{
    return [module](OpenCLModuleSources& sources) {
        sources.AddKernel(module);
        sources.AddKernelString("__kernel void Late() {}\n");
    };
}

class Preload : public LibraryTest
{
protected:
    // The trace that AwaitPreload() waits for needs this level, so it is set before a device
    // starts.
    Preload() { moxcore::debug::SetTraceLevel("Zuraver", 7); }

    void SetUp() override { ZV_NEEDS_STEERING(); }

    // Takes the traces as it polls, so a second call waits for a second round.
    bool AwaitPreload()
    {
        return Eventually([&] { return CountContaining(TakeTraces(), "Loading modules took: ") > 0; },
                          std::chrono::seconds(550));
    }

    static uint64_t LoadCount() { return Simulation::CallCount(ByFramework("cuModuleLoadData", "clBuildProgram")); }
};

TEST_F(Preload, LoadsEveryModuleInHostModeAndLaterOnesToo)
{
    const DevicePtr device = Start(true);
    ASSERT_TRUE(AwaitPreload());
    const bool isOpenCL = device->GetFramework() == kDeviceFramework_OpenCL;
    const OpenCLModuleLoader late(Providing("Late"));
    // OpenCL text gives other frameworks nothing to load, so there is no second round to wait for.
    ASSERT_TRUE(!isOpenCL || AwaitPreload());

    const uint64_t loads = LoadCount();
    const ExclusiveAccess access(*device);
    for (const char* module : {"Fills", "Memory", isOpenCL ? "Late" : "Fills"})
        EXPECT_NE(device->FindModule(module), nullptr) << module;
    // The lookups found everything loaded already.
    EXPECT_EQ(LoadCount(), loads);
}

TEST_F(Preload, DoesNotGiveUpOnAModuleWhoseLoaderHadGone)
{
    // A new loader drops the modules that an earlier test has left behind.
    const OpenCLModuleLoader none([](OpenCLModuleSources&) {});
    const DevicePtr device = Start(true);
    if (device->GetFramework() != kDeviceFramework_OpenCL)
        GTEST_SKIP() << "Only OpenCL modules come from loaders.";
    ASSERT_TRUE(AwaitPreload());

    // Keeps the device from becoming free while the loader of "Late" comes and goes.
    std::optional<ExclusiveAccess> access(std::in_place, *device);
    {
        const OpenCLModuleLoader brief(Providing("Late"));
        // Destroyed before the loader above it, so this release happens while "Late" is still
        // registered.
        const ExclusiveAccess releasedToNoteTheName(*device);
    }
    const OpenCLModuleLoader other(Providing("Other"));
    access.reset();
    ASSERT_TRUE(AwaitPreload());

    const OpenCLModuleLoader again(Providing("Late"));
    access.emplace(*device);
    // The round in between could not load "Late", and that must not count as a lasting failure.
    EXPECT_NE(device->FindModule("Late"), nullptr);
}

TEST_F(Preload, IsOffOutsideHostMode)
{
    const DevicePtr device = Start(false);
    for (int i = 0; i < 20; ++i) {
        const ExclusiveAccess access(*device);
    }
    // Stops first, so that a load begun in the background would be counted.
    Stop();
    EXPECT_EQ(LoadCount(), 0u);
}

} // namespace
} // namespace ZV::Testing
