/*
 * Starts the library against simulated OpenCL drivers and checks which devices it lists, in what
 * order, how they share with OpenGL, and how trouble is reported. Steering values and refused
 * calls are set before Start() where discovery itself is tested, and after it where the runtime's
 * messages are. Those messages count against limits that belong to one device, so the last tests
 * provoke them with failing driver calls and then take the traces and assertions that have
 * gathered.
 */
#include "DiscoveryCase.h"

#include <moxcore/SystemInfo.h>

namespace ZV::Testing {
namespace {

class OpenCLDiscovery : public DiscoveryTest
{
    void SetUp() override { ZV_NEEDS_STEERING(); }
};

TEST_F(OpenCLDiscovery, TakesOnlyDevicesThatAreOfUse)
{
    SetSetting("ZV.EnableNVIDIAOpenCL", "false");
    // One row changes one property. Pairs that differ by 1, such as 19 and 20 compute units or
    // 802160639 and 802160640 bytes, fix the lowest values that still work.
    ExpectOutcomes({
        {"OPENCL_PLATFORM_VENDOR", "The pocl project", Outcome::kNotListed},
        {"OPENCL_PLATFORM_VENDOR", "NVIDIA Corporation", Outcome::kNotListed},
        {"OPENCL_PLATFORM_VENDOR", "NVIDIA for Apple", Outcome::kWorks},
        {"OPENCL_VENDOR", "Somebody", Outcome::kNotListed},
        {"OPENCL_VENDOR", "Advanced Micro Devices, Inc.", Outcome::kWorks},
        {"OPENCL_AVAILABLE", "0", Outcome::kNotListed},
        {"OPENCL_IMAGE_SUPPORT", "0", Outcome::kNotListed},
        {"OPENCL_TYPE", "2", Outcome::kNotListed},
        {"OPENCL_TYPE", "5", Outcome::kNotListed},
        {"OPENCL_PLATFORM_VERSION", "OpenC", Outcome::kNotListed},
        {"OPENCL_PLATFORM_VERSION", "OpenCL", Outcome::kListedOnly},
        {"OPENCL_VERSION", "OpenCL 0.9", Outcome::kNeedsNewDriver},
        {"OPENCL_COMPUTE_UNITS", "19", Outcome::kListedOnly},
        {"OPENCL_COMPUTE_UNITS", "20", Outcome::kWorks},
        {"OPENCL_MEMORY", "802160639", Outcome::kListedOnly},
        {"OPENCL_MEMORY", "802160640", Outcome::kWorks},
    });
    // Type 2, refused in the table above, works once this setting allows CPU devices.
    SetSetting("ZV.SupportCPUDevices", "true");
    ExpectOutcomes({{"OPENCL_TYPE", "2", Outcome::kWorks}});
}

TEST_F(OpenCLDiscovery, PutsDiscreteMemoryFirstAndDescribesEachDevice)
{
    Simulation::Set("OPENCL_DEVICES", 4);
    for (const char* index : {"0", "1", "2", "3"})
        Simulation::Set(std::string("OPENCL_NAME_") + index, index);
    Simulation::Set("OPENCL_UNIFIED_MEMORY_0", 1);
    Simulation::Set("OPENCL_EXTENSIONS_0", "  cl_a  cl_intel_simultaneous_sharing cl_b");
    Simulation::Set("OPENCL_AVAILABLE_2", 0);
    Simulation::Set("OPENCL_VENDOR_3", "AMD");
    Simulation::Set("OPENCL_HALF_FLOATS_3", 0);
    Start();

    std::string order;
    // Device 2 is unavailable and left out, 1 and 3 keep their order, and 0 comes last for its
    // unified memory. List index 2 is therefore device 0, with zero copy, and list index 1 is
    // device 3, without half floats; a null device ends the loop.
    for (unsigned index = 0; const DevicePtr device = GetDevice(index); ++index) {
        order += device->GetInfo().mName;
        EXPECT_EQ(device->GetInfo().mFrameworkIndex, index);
        EXPECT_EQ(device->GetInfo().mZeroCopy, index == 2);
        EXPECT_EQ(device->GetInfo().SupportsHalfFloats(), index != 1);
    }
    EXPECT_EQ(order, "130");
    EXPECT_DOUBLE_EQ(GetDevice(0)->GetInfo().mComputeCapability, 1.2);
}

TEST_F(OpenCLDiscovery, CountsAnIntegratedAMDDeviceAsLargeEnough)
{
    Simulation::Set("PROFILE", "amd");
    Simulation::Set("OPENCL_UNIFIED_MEMORY", 1);
    Simulation::Set("OPENCL_MEMORY", 256 << 20);
    // 256 MiB is below the least size that the table of the first test accepts, so what decides is
    // whether the host has 4 GiB of physical memory; the comparison holds on either kind of
    // machine.
    EXPECT_EQ(Start() != nullptr, moxcore::utility::TotalPhysicalMemory() >= 4ull << 30);
}

TEST_F(OpenCLDiscovery, OnlyTheFirstDeviceSharesWithOpenGL)
{
    Simulation::Set("OPENCL_DEVICES", 2);
    const DevicePtr first = Start();
    EXPECT_NE(first->GetOffscreenOpenGLContextHandle(), nullptr);
    EXPECT_FALSE(first->SharesWithOpenGL());
    Stop();
    // The handle is gone after Stop(), although the test still holds the device.
    EXPECT_EQ(first->GetOffscreenOpenGLContextHandle(), nullptr);

    Simulation::Set("OPENCL_GL_SHARING", 1);
    EXPECT_TRUE(Start()->SharesWithOpenGL());
    EXPECT_FALSE(GetDevice(1)->SharesWithOpenGL());
    EXPECT_EQ(GetDevice(1)->GetOffscreenOpenGLContextHandle(), nullptr);
    Stop();

    // What the host hands over is used as it is, and never destroyed.
    int hostContext = 0;
    int hostDisplay = 0;
    // The addresses of two locals serve as handles, since the test only compares them with what
    // the device gives back.
    Initialize(false, true, false, false, &hostContext, &hostDisplay);
    EXPECT_TRUE(GetDevice(0)->SharesWithOpenGL());
    EXPECT_EQ(GetDevice(0)->GetOffscreenOpenGLContextHandle(), &hostContext);
    EXPECT_EQ(GetDevice(0)->GetOffscreenOpenGLDeviceHandle(), &hostDisplay);
    Terminate();
}

TEST_F(OpenCLDiscovery, ReportsAContextThatCannotBeMade)
{
    Simulation::FailCall(1, Simulation::Failure::kFromThenOn, "clCreateContext");
    EXPECT_FALSE(Start());
    EXPECT_EQ(CountContaining(TakeTraces(), "> <Zuraver> <0> Warning: CL/GL sharing not available.  Try"), 1u);
    EXPECT_EQ(
        CountContaining(TakeAssertions(), "InitializeContextImpl: result == CL_SUCCESS: Context creation failure: CL_"),
        1u);
}

TEST_F(OpenCLDiscovery, CapsTheRuntimesMessages)
{
    moxcore::debug::SetTraceLevel("Zuraver", 1);
    const DevicePtr device = Start();
    const ExclusiveAccess access(*device);
    const auto notifyTwelveTimes = [&](const std::string& text) {
        Simulation::Set("OPENCL_NOTIFICATION", text);
        Simulation::FailCall(1, Simulation::Failure::kFromThenOn, "clFlush");
        for (int i = 0; i < 12; ++i)
            device->GetCommandQueue()->Flush();
        Simulation::StopFailing();
        return TakeTraces();
    };

    std::vector<std::string> traces = notifyTwelveTimes("OpenCL Build Warning: mind");
    // Of twelve warnings ten are traced, and then comes the notice that ends the log, which makes
    // 11.
    ASSERT_EQ(traces.size(), 11u);
    EXPECT_EQ(CountContaining(traces, "OpenCL - too many messages. Terminating log of warnings."), 1u);
    EXPECT_TRUE(TakeAssertions().empty());

    traces = notifyTwelveTimes(std::string(1000, 'e'));
    // Errors have a count of their own, so ten pass although the warnings have used up theirs.
    // Text is cut to 400 of its 1000 characters, and assertions stop at three.
    EXPECT_EQ(CountContaining(traces, "> " + std::string(400, 'e') + "\r\n"), 10u);
    EXPECT_EQ(CountContaining(traces, "Terminating log of errors."), 1u);
    EXPECT_EQ(CountContaining(TakeAssertions(), "openCLErrorAssertion"), 3u);
}

TEST_F(OpenCLDiscovery, CountsTheMessagesOfAContextForItsOwnDevice)
{
    EventPtr marker;
    {
        const DevicePtr device = Start();
        const ExclusiveAccess access(*device);
        marker = device->GetCommandQueue()->EnqueueMarker();
    }
    Stop();
    // The new device has the list index of the one that the marker's context was made for.
    const DevicePtr device = Start();
    Simulation::Set("OPENCL_NOTIFICATION", "an error of the old context");
    Simulation::FailCall(1, Simulation::Failure::kOnce, "clGetEventInfo");
    EXPECT_TRUE(marker->HasFailed());
    ASSERT_EQ(Simulation::StopFailing(), "clGetEventInfo");
    marker.reset();
    // A message from the old context must raise no assertion for the new device, though both have
    // the same list index.
    EXPECT_EQ(TakeAssertions(), std::vector<std::string>());

    // None of the new device's three assertions has been used up.
    const ExclusiveAccess access(*device);
    Simulation::Set("OPENCL_NOTIFICATION", "an error of the new context");
    Simulation::FailCall(1, Simulation::Failure::kFromThenOn, "clFlush");
    // One flush more than the three assertions allowed, so that the limit is seen to hold.
    for (int i = 0; i < 4; ++i)
        device->GetCommandQueue()->Flush();
    Simulation::StopFailing();
    EXPECT_EQ(CountContaining(TakeAssertions(), "openCLErrorAssertion: an error of the new context"), 3u);
}

} // namespace
} // namespace ZV::Testing
