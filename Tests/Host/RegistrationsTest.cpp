// What the library offers a host as soon as it is loaded: its script object and its self-tests.

#include "Fixtures.h"

#include <RN/Suites.h>
#include <Zuraver/Suites.h>
#include <moxscripting/ScriptObject.h>
#include <moxunittesting/Test.h>

#include <sstream>

namespace ZV::Testing {
namespace {

using Registrations = LibraryTest;
using moxscripting::definition::ScriptDefinitions;

// Runs the first registered test only, and `at` throws if there is none. Returns the number of
// failures, with the log in `output`.
int RunSelfTests(std::string& output)
{
    std::ostringstream stream;
    const int failures = moxunittesting::RunTests(moxunittesting::TestRegistry::MakeTests().at(0), stream);
    output = stream.str();
    return failures;
}

TEST_F(Registrations, TheScriptObjectsCountFollowsTheLibrary)
{
    {
        // A second definition under the same name comes and goes before the lookup. The first one
        // must still be found afterwards, with its own items.
        const moxscripting::factory::ScriptObjectDefinitionRegistrar second({"Zuraver", "An impostor", 0, {}, {}});
    }
    const auto& items = ScriptDefinitions::Find("Zuraver")->mItems;
    EXPECT_EQ(items.at(0).mFlags, 0x4080u);
    EXPECT_EQ(items.at(1).mFlags, 0x24041u);

    const moxscripting::ScriptObjectRef object = ScriptDefinitions::CreateInstance("Zuraver");
    // Asks the same object anew at each call, so the answers before, during and after a start show
    // that the count is not fixed when the object is made. The cast throws if the value is not an
    // unsigned.
    const auto count = [&] { return boost::any_cast<unsigned>(object->Get("getDeviceCount")); };
    EXPECT_EQ(count(), 0u);
    Start();
    EXPECT_EQ(count(), IsProfile("none") ? 0u : 1u);
    Stop();
    EXPECT_EQ(count(), 0u);
}

TEST_F(Registrations, AHostsOwnSuitesStayItsOwn)
{
    // Only the addresses of these empty tables matter. Nothing calls through them.
    const DaderoGPUDeviceSuite2 devices{};
    const DaderoGPUImageProcessingSuite1 images{};
    const struct
    {
        const char* mName;
        int32_t mVersion;
        const void* mTable;
    } mine[] = {{kDaderoGPUDeviceSuite, 2, &devices}, {kDaderoGPUImageProcessingSuite, 1, &images}};
    for (const auto& suite : mine)
        ASSERT_TRUE(RN::RegisterSuite(suite.mName, suite.mVersion, suite.mTable));
    const auto expectTheHostsTables = [&] {
        for (const auto& suite : mine)
            EXPECT_EQ(RN::FindSuite(suite.mName, suite.mVersion), suite.mTable) << suite.mName;
    };

    // The host's tables are registered before the start, so the library finds both places taken.
    // It must leave them, trace each one once, and still add version 1 of the device suite, which
    // the host does not have.
    Start(true);
    expectTheHostsTables();
    EXPECT_NE(RN::FindSuite(kDaderoGPUDeviceSuite, 1), nullptr);
    const std::vector<std::string> traces = TakeTraces();
    EXPECT_EQ(CountContaining(traces, "already has version 2 of the suite \"" kDaderoGPUDeviceSuite "\""), 1u);
    EXPECT_EQ(CountContaining(traces, "already has version 1 of the suite \"" kDaderoGPUImageProcessingSuite "\""), 1u);
    Stop();
    // Stop must withdraw the library's own version 1 and nothing of the host's.
    expectTheHostsTables();
    EXPECT_EQ(RN::FindSuite(kDaderoGPUDeviceSuite, 1), nullptr);
    // The tables are locals of this test, so their registrations must not outlive it.
    for (const auto& suite : mine)
        RN::UnregisterSuite(suite.mName, suite.mVersion);
}

TEST_F(Registrations, TheSelfTestsPassAndDescribeTheDevices)
{
    std::string output;
    EXPECT_EQ(RunSelfTests(output), 0);
    // The self-tests start the library themselves and must leave it stopped.
    EXPECT_EQ(GetDeviceCount(), 0u);
    const auto says = [&](const char* text) { return output.find(text) != std::string::npos; };
    // Every profile other than "none" and "cuda" counts as an OpenCL one.
    const bool isOpenCL = !IsProfile("none") && !IsProfile("cuda");
    EXPECT_EQ(says("Zuraver/Device/OpenCLDevice\nOpenCL Device not available!!!\npassed\n"), !isOpenCL) << output;
    EXPECT_EQ(says("CUDA Device is NOT availableOpenCL Device is NOT availableMetal Device is NOT available"),
              IsProfile("none"));
    EXPECT_EQ(says("Primary OpenCL Device is availableDevice info:\r\n\tName:\t\t\t"), isOpenCL);
    EXPECT_EQ(
        says("\tCompute Capability:7.5\r\n\tDriver Version:\t12.2\r\n\tExtensions:\t\t\r\n\r\n\tGL Sharing:\t\t0\r\n"),
        IsProfile("cuda"));
}

TEST_F(Registrations, TheSelfTestsFailOnAnOldDriver)
{
    Simulation::Set("CUDA_DRIVER_VERSION", 7050);
    Simulation::Set("OPENCL_VERSION", "OpenCL 0.9");
    std::string output;
    // Where there is a device whose driver version can be set, exactly one test fails. Elsewhere
    // the settings above have no effect on the result, and all pass.
    EXPECT_EQ(RunSelfTests(output), CanSteerDriver() && !IsProfile("none") ? 1 : 0);
    if (IsProfile("cuda")) {
        EXPECT_NE(output.find("TestGeneral\nFAILED: !requiresUpdateDriver : Driver needs to be updated (in "
                              "ZV::Test::TestZuraver::Test_General, "),
                  std::string::npos)
            << output;
    }
}

} // namespace
} // namespace ZV::Testing
