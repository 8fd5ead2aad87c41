/*
 * Checks which simulated CUDA devices get listed, how they are described, and how contexts and
 * marker events behave on them. The simulated driver's values are set before Start, because
 * discovery happens there. Results are then read from the device list, the assertions raised or
 * the count of driver calls.
 */
#include "DiscoveryCase.h"
#include "Drivers/CUDA.h"

namespace ZV::Testing {
namespace {

using CUDADiscovery = DiscoveryTest;

TEST_F(CUDADiscovery, TakesOnlyDevicesThatAreOfUse)
{
    // Some rows bracket a limit: capability major 1 is listed only while 2 works, and driver
    // version 7050 asks for a newer driver while 8000 works.
    ExpectOutcomes({
        {"CUDA_INIT_RESULT", "100", Outcome::kNotListed},
        {"CUDA_CAPABILITY_MAJOR", "9999", Outcome::kNotListed},
        {"CUDA_CAPABILITY_MAJOR", "1", Outcome::kListedOnly},
        {"CUDA_CAPABILITY_MAJOR", "2", Outcome::kWorks},
        {"CUDA_DRIVER_VERSION", "7050", Outcome::kNeedsNewDriver},
        {"CUDA_DRIVER_VERSION", "8000", Outcome::kWorks},
        {"CUDA_MEMORY", "536870912", Outcome::kListedOnly},
        {"CUDA_MULTIPROCESSORS", "1", Outcome::kWorks},
    });
}

TEST_F(CUDADiscovery, DescribesEachDeviceAndSkipsOneThatDoesNotAnswer)
{
    Simulation::Set("CUDA_DEVICES", 3);
    Simulation::Set("CUDA_DRIVER_VERSION", 10010);
    Simulation::Set("CUDA_CAPABILITY_MAJOR_2", 2);
    Simulation::Set("CUDA_CAPABILITY_MINOR_2", 10);
    Simulation::Set("CUDA_INTEGRATED_2", 1);
    Simulation::Set("CUDA_TEXTURE_WIDTH_2", 131072);
    // The second name query fails, so of devices 0, 1 and 2 the middle one drops out, and list
    // index 1 is CUDA device 2.
    Simulation::FailCall(2, Simulation::Failure::kOnce, "cuDeviceGetName");
    Start();
    EXPECT_EQ(TakeAssertions(), std::vector<std::string>{"ZV::Device::Create: false: Unknown device name\r\n"});

    ASSERT_EQ(GetDeviceCount(), 2u);
    const DeviceInfo& info = GetDevice(1)->GetInfo();
    EXPECT_EQ(ToCUDADevice(GetDevice(1)->GetDeviceHandle()), 2);
    EXPECT_EQ(info.mFrameworkIndex, 1u);
    EXPECT_EQ(info.mName, "Simulated CUDA device");
    // 10010 stands for major 10 and minor 1.
    EXPECT_DOUBLE_EQ(info.mDriverVersion, 10.1);
    // Major 2 and minor 10 read as the digits 2.10, not as 2 + 10 / 10 = 3.
    EXPECT_DOUBLE_EQ(info.mComputeCapability, 2.1);
    EXPECT_TRUE(info.mUnifiedMemory);
    EXPECT_EQ(info.mMaxImageWidth, 131072u);
    EXPECT_EQ(info.mMaxImageHeight, 65000u);
}

TEST_F(CUDADiscovery, TheAccessMakesItsDevicesContextCurrent)
{
    Simulation::Set("CUDA_DEVICES", 2);
    Start();
    ASSERT_EQ(LoadCUDADriver(0, kCUDAApiVersion), CUDA_SUCCESS);
    // Going back to device 0 catches an access that sets the context only on a device's first use.
    for (const unsigned index : {0, 1, 0}) {
        const ExclusiveAccess access(*GetDevice(index));
        CUcontext current = nullptr;
        CUDA().cuCtxGetCurrent(&current);
        EXPECT_EQ(current, GetDevice(index)->GetContextHandle());
    }
}

TEST_F(CUDADiscovery, MarkersReuseUpTo32Events)
{
    const DevicePtr device = Start();
    const ExclusiveAccess access(*device);
    const auto enqueueMarkers = [&](size_t count) {
        const uint64_t before = Simulation::CallCount("cuEventCreate");
        // All markers of a round live until the lambda returns, so none can serve twice within it.
        std::vector<EventPtr> markers(count);
        for (EventPtr& marker : markers)
            marker = device->GetCommandQueue()->EnqueueMarker();
        return Simulation::CallCount("cuEventCreate") - before;
    };
    EXPECT_EQ(enqueueMarkers(40), 40u);
    EXPECT_EQ(enqueueMarkers(32), 0u);
    // The earlier rounds left 32 events for reuse, so 40 markers need 8 new ones.
    EXPECT_EQ(enqueueMarkers(40), 8u);
}

} // namespace
} // namespace ZV::Testing
