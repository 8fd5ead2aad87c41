// The fixtures of every test of the library. A test program runs once on each profile, and sees that profile's device.
#pragma once

#include <Simulation/Simulation.h>
#include <Zuraver/Zuraver.h>
#include <gtest/gtest.h>
#include <moxcore/Assert.h>
#include <moxcore/Trace.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ZV::Testing {

/// Whether this is one of the profiles that the program runs on. None is, on real hardware.
bool IsProfile(std::string_view name);

/// Whether Simulation::Set, FailCall and the call counts reach the device's driver.
bool CanSteerDriver();

/// The first for a CUDA device and the second for an OpenCL one, such as the name of a setting or of an entry point.
inline const char* ByFramework(const char* cuda, const char* openCL)
{
    return IsProfile("cuda") ? cuda : openCL;
}

/// How many of the texts contain `part`.
size_t CountContaining(const std::vector<std::string>& texts, std::string_view part);

/// Polls, and gives up after a time that only a hang exceeds.
[[nodiscard]] bool Eventually(const std::function<bool()>& condition,
                              std::chrono::seconds limit = std::chrono::seconds(120));

/// Fails the test unless everything that the device's pools have handed out comes back soon.
void ExpectPoolMemoryBack(Device& device);

/// Purges everything from both pools, and returns the bytes that are still handed out.
size_t PurgePools(Device& device);

/// Starts with the library stopped. In the end it stops the library, and fails the test for a driver handle that is
/// still alive, a violation that a simulator saw, or an assertion that the test did not take.
class LibraryTest : public ::testing::Test
{
protected:
    LibraryTest();
    ~LibraryTest() override;

    /// Initialize for both frameworks. Returns the first device that got a context, if any.
    DevicePtr Start(bool hostMode = false);
    /// Answers every Start.
    void Stop();

    /// Sets an entry of the debug database, until the end of the test.
    void SetSetting(const std::string& key, const std::string& text);

    /// The assertions since the last call, each as "function: condition: message".
    std::vector<std::string> TakeAssertions();
    /// The trace lines since the last call. They are shown only when the test fails.
    std::vector<std::string> TakeTraces();

private:
    int mStartCount = 0;
    std::vector<std::string> mSettings;
    std::mutex mMutex;
    std::vector<std::string> mAssertions;
    std::vector<std::string> mTraces;
};

/// Starts the library, and holds the exclusive access of the profile's device. In the end it also fails the test for
/// pool memory that was not given back.
class DeviceTest : public LibraryTest
{
protected:
    void SetUp() override;
    ~DeviceTest() override;

    /// Stops the library and starts it again, so that changed settings count. Nothing of the old device may be left.
    void Restart();

    bool IsCUDA() const { return mDevice->GetFramework() == kDeviceFramework_CUDA; }

    /// Waits for the work enqueued so far.
    void Finish();

    /// The buffers that the device's two pools have made and still have.
    size_t PoolBufferCount() const;

    /// Kernel launches since the start of the test. Needs CanSteerDriver.
    static uint64_t LaunchCount();

    DevicePtr mDevice;
    /// Reset it to let other threads use the device.
    std::optional<ExclusiveAccess> mAccess;

private:
    void LetGoOfDevice();
};

} // namespace ZV::Testing

/// Begins a test that has to steer the driver, and says so where that cannot be done: on hardware, and for OpenCL under
/// Wine.
#define ZV_NEEDS_STEERING()                                                                                            \
    do {                                                                                                               \
        if (!::ZV::Testing::CanSteerDriver())                                                                          \
            GTEST_SKIP() << "The driver is not a simulator that this process can steer.";                              \
    } while (false)
