/*
 * Starts and stops the library around a test and checks that nothing is left behind. LibraryTest
 * hooks the global assertion and trace handlers and, in its destructor, fails the test on live
 * handles, violations or assertions that were not taken. DeviceTest adds a device and the
 * exclusive access to it, and gives both up before the base destructor stops the library. The free
 * functions ask about the simulator, poll for conditions and drain the memory pools.
 */
#include "Fixtures.h"

#include "Drivers/CUDA.h"
#include "Drivers/OpenCL.h"

#include <moxcore/DebugDatabase.h>

#include <algorithm>
#include <thread>

namespace ZV::Testing {

bool IsProfile(std::string_view name)
{
    // The plus signs on both sides make only whole names match: in `ab+cd`, `ab` is found but `a`
    // is not.
    return ("+" + Simulation::GetText("PROFILE") + "+").find("+" + std::string(name) + "+") != std::string::npos;
}

bool CanSteerDriver()
{
    // A simulator has been called, or else it is asked now.
    static const bool canSteer = [] {
        cl_uint platforms = 0;
        // OpenCL is asked only if CUDA does not load. The static keeps the first answer for the
        // whole process.
        if (Simulation::CallCount() == 0 && LoadCUDADriver(0, kCUDAApiVersion) != CUDA_SUCCESS && IsOpenCLAvailable())
            CL().clGetPlatformIDs(0, nullptr, &platforms);
        return Simulation::CallCount() > 0;
    }();
    return canSteer;
}

size_t CountContaining(const std::vector<std::string>& texts, std::string_view part)
{
    return std::count_if(texts.begin(), texts.end(),
                         [&](const std::string& text) { return text.find(part) != std::string::npos; });
}

bool Eventually(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried at least once, even with a limit of 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ExpectPoolMemoryBack(Device& device)
{
    // Borrowed memory comes back by way of event callbacks, which takes a moment.
    const auto isAllMemoryBack = [&] { return PurgePools(device) == 0; };
    if (device.HasContext()) {
        EXPECT_TRUE(Eventually(isAllMemoryBack, std::chrono::seconds(10))) << "Pool memory was not given back.";
    }
}

size_t PurgePools(Device& device)
{
    const ExclusiveAccess access(device);
    size_t outstanding = 0;
    for (const MemoryManagerPtr& pool : {device.GetDeviceMemoryManager(), device.GetHostMemoryManager()}) {
        pool->Purge(kPurgeEverything);
        outstanding += pool->FlushPendingFrees();
    }
    return outstanding;
}

LibraryTest::LibraryTest()
{
    Simulation::Reset();
    SetSetting("ZV.EnableNVIDIAOpenCL", "true");
    // The mutex lets handlers run on other threads than the test's. kContinue lets the test go on;
    // the destructor then fails it unless TakeAssertions has emptied the list.
    moxcore::debug::SetAssertHandler([this](const moxcore::debug::Assertion& assertion) {
        const std::lock_guard lock(mMutex);
        mAssertions.push_back(std::string(assertion.mFunction) + ": " + std::string(assertion.mCondition) + ": " +
                              std::string(assertion.mMessage));
        return moxcore::debug::AssertResponse::kContinue;
    });
    moxcore::debug::SetTraceSink([this](std::string_view line) {
        const std::lock_guard lock(mMutex);
        mTraces.emplace_back(line);
    });
}

// Injected failures end before Stop, so that they do not disturb the shutdown, and handles are
// counted only after it.
LibraryTest::~LibraryTest()
{
    Simulation::StopFailing();
    Stop();
    EXPECT_EQ(Simulation::LiveHandles(), (std::map<std::string, size_t>()));
    EXPECT_EQ(Simulation::TakeViolations(), std::vector<std::string>());
    EXPECT_EQ(TakeAssertions(), std::vector<std::string>());

    // Both handlers capture `this`, so they must go before the object does. With the sink gone,
    // the replay below does not append to mTraces while walking it.
    moxcore::debug::SetAssertHandler({});
    moxcore::debug::SetTraceSink({});
    moxcore::debug::ResetTraceLevels();
    if (HasFailure()) {
        for (const std::string& line : mTraces)
            moxcore::debug::Trace(line);
    }
    for (const std::string& key : mSettings)
        moxcore::debug::DebugDatabase::Instance().RemoveEntry(key);
}

DevicePtr LibraryTest::Start(bool hostMode)
{
    ++mStartCount;
    Initialize(true, true, false, hostMode, nullptr, nullptr);
    const DevicePtr device = GetPrimaryDevice(kDeviceFramework_CUDA);
    return device ? device : GetPrimaryDevice(kDeviceFramework_OpenCL);
}

void LibraryTest::Stop()
{
    // Each Start is matched by one Terminate, however many a test has made.
    for (; mStartCount > 0; --mStartCount)
        Terminate();
}

void LibraryTest::SetSetting(const std::string& key, const std::string& text)
{
    mSettings.push_back(key);
    moxcore::debug::DebugDatabase::Instance().SetEntry(key, text);
}

std::vector<std::string> LibraryTest::TakeAssertions()
{
    const std::lock_guard lock(mMutex);
    return std::exchange(mAssertions, {});
}

std::vector<std::string> LibraryTest::TakeTraces()
{
    const std::lock_guard lock(mMutex);
    return std::exchange(mTraces, {});
}

void DeviceTest::SetUp()
{
    mDevice = Start();
    ASSERT_TRUE(mDevice) << "There is no usable device. Run the test through ./dev sim.";
    mAccess.emplace(*mDevice);
}

// Runs before ~LibraryTest, which would otherwise count live handles while mDevice still held the
// device.
DeviceTest::~DeviceTest()
{
    Simulation::StopFailing();
    LetGoOfDevice();
}

void DeviceTest::Restart()
{
    LetGoOfDevice();
    Stop();
    // The qualified call bypasses overrides, so a derived SetUp such as DecodeTest's does not run
    // again here.
    DeviceTest::SetUp();
}

void DeviceTest::LetGoOfDevice()
{
    // The access goes first, then the pools are drained through the device, and the reference goes
    // last because the drain needs it.
    mAccess.reset();
    if (mDevice)
        ExpectPoolMemoryBack(*mDevice);
    mDevice.reset();
}

void DeviceTest::Finish()
{
    const ExclusiveAccess access(*mDevice);
    mDevice->GetCommandQueue()->EnqueueMarker()->Wait();
}

size_t DeviceTest::PoolBufferCount() const
{
    const ExclusiveAccess access(*mDevice);
    size_t total = 0;
    for (const MemoryManagerPtr& pool : {mDevice->GetDeviceMemoryManager(), mDevice->GetHostMemoryManager()}) {
        size_t count = 0;
        pool->GetStatistics(nullptr, nullptr, &count, nullptr, nullptr);
        total += count;
    }
    return total;
}

uint64_t DeviceTest::LaunchCount()
{
    // Sums the launch calls of both drivers, so a test need not know which framework it runs on.
    return Simulation::CallCount("clEnqueueNDRangeKernel") + Simulation::CallCount("cuLaunchGridAsync");
}

} // namespace ZV::Testing
