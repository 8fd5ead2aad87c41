#include "FailureSweep.h"

#include "Drivers/CUDA.h"

#include <future>
#include <iostream>

namespace ZV::Testing {
namespace {

using Simulation::Failure;

/// Of the calls of one entry point, the first and every so many after it are failed.
constexpr uint64_t kStride = SWEEP_STRIDE;

constexpr int kDisturbedInput = 0;
constexpr int kOtherInput = 1;

/// A single failure of one of these has the module compiled anew, which takes seconds for a large one and goes the same
/// way for all. So that is left to the workflow that starts the library, and to its small module.
bool LoadsCachedProgram(const std::string& entryPoint)
{
    return entryPoint == "clCreateProgramWithBinary" || entryPoint == "clBuildProgram";
}

/// Whether the library has left a context current on this thread that is not the device's.
bool HasStrayContext(const DevicePtr& device)
{
    const Simulation::InternalCalls unplanned;
    CUcontext current = nullptr;
    return device && device->GetFramework() == kDeviceFramework_CUDA &&
           LoadCUDADriver(0, kCUDAApiVersion) == CUDA_SUCCESS && CUDA().cuCtxGetCurrent(&current) == CUDA_SUCCESS &&
           current && current != device->GetContextHandle();
}

/// Returns whether a call was failed. The driver does not come back to life while the device's poller is at work, since
/// that may have been refused its CUDA context.
bool StopFailing(const DevicePtr& device)
{
    const Simulation::InternalCalls unplanned;
    std::optional<ExclusiveAccess> access;
    if (device)
        access.emplace(*device);
    return !Simulation::StopFailing().empty();
}

} // namespace

FailureSweep::~FailureSweep()
{
    Simulation::StopFailing();
    ShutDown();
}

void FailureSweep::Sweep()
{
    if (GetParam().mSimulatorFlag)
        Simulation::Set(GetParam().mSimulatorFlag, 1);
    if (GetParam().mDebugFlagOff)
        SetSetting(GetParam().mDebugFlagOff, "false");
    // The first run of all may fill the program cache, by calls that no later one makes.
    Restart();
    Run(kOtherInput);
    Restart();
    const CallCounts firstRun = LearnResult(kDisturbedInput);
    CallCounts laterRun = LearnResult(kOtherInput);
    ASSERT_TRUE(mExpected[kDisturbedInput] && mExpected[kOtherInput]);

    // Going by entry point reaches every call, however the library's threads take turns.
    for (const auto& [entryPoint, count] : laterRun)
        SweepCalls(entryPoint, count, Context::kUsed);
    // What a context does only once, such as loading a kernel, needs a new one each time.
    for (const auto& [entryPoint, count] : firstRun) {
        if (mDevice && count > laterRun[entryPoint])
            SweepCalls(entryPoint, count, Context::kNew);
    }

    EXPECT_GT(mReportedFailures, 0);
    std::cout << GetParam().mName << ": " << mPoints << " failure points swept"
              << (kStride > 1 ? ", a sample of one in " + std::to_string(kStride) : "") << "; " << mReportedFailures
              << " ended in a reported failure, " << mRecoveriesByRestart << " needed a restart\n";
}

FailureSweep::CallCounts FailureSweep::LearnResult(int input)
{
    const CallCounts before = Simulation::CallCounts();
    mExpected[input] = Run(input);
    CallCounts calls = Simulation::CallCounts();
    for (const auto& [entryPoint, count] : before)
        calls[entryPoint] -= count;
    std::erase_if(calls, [](const auto& entry) { return entry.second == 0; });
    return calls;
}

void FailureSweep::SweepCalls(const std::string& entryPoint, uint64_t count, Context context)
{
    for (uint64_t nth = 1; nth <= count && !HasFailure(); nth += kStride) {
        for (const Failure failure : {Failure::kOnce, Failure::kAllFromThenOn}) {
            if (context == Context::kNew && failure == Failure::kOnce && LoadsCachedProgram(entryPoint))
                continue;
            SCOPED_TRACE(entryPoint + " " + std::to_string(nth) + (failure == Failure::kOnce ? " once" : " on"));
            if (context == Context::kNew)
                Restart();
            Try(entryPoint, nth, failure);
            Recover();
        }
    }
}

void FailureSweep::Try(const std::string& entryPoint, uint64_t nth, Failure failure)
{
    TakeTraces();
    Simulation::FailCall(nth, failure, entryPoint);
    const Outcome outcome = Run(kDisturbedInput, failure == Failure::kOnce);
    const bool isReached = StopFailing(mDevice);

    EXPECT_TRUE(!outcome || outcome == mExpected[kDisturbedInput]) << "A wrong result was called a success.";
    EXPECT_TRUE(outcome || isReached) << "The workflow failed by itself.";
    mPoints += isReached;
    mReportedFailures += !outcome;
    // An assertion is one way to report a failure.
    TakeAssertions();
}

void FailureSweep::Recover()
{
    Outcome outcome = Run(kOtherInput);
    if (!outcome) {
        ++mRecoveriesByRestart;
        Restart();
        TakeAssertions();
        outcome = Run(kOtherInput);
    }
    EXPECT_TRUE(outcome == mExpected[kOtherInput]) << "The workflow did not recover.";
    EXPECT_EQ(Simulation::TakeViolations(), std::vector<std::string>());
    if (mDevice)
        ExpectPoolMemoryBack(*mDevice);
    else
        ShutDown();
}

Outcome FailureSweep::Run(int input, bool mustRestoreContext)
{
    const auto run = [&] {
        Outcome outcome = GetParam().mRun(mDevice, input);
        EXPECT_FALSE(mustRestoreContext && HasStrayContext(mDevice));
        // So that each run makes and releases its buffers and its decoder.
        if (mDevice)
            PurgePools(*mDevice);
        return outcome;
    };
    // A new thread starts without a CUDA context.
    return std::async(mAccess ? std::launch::deferred : std::launch::async, run).get();
}

void FailureSweep::Restart()
{
    ShutDown();
    if (GetParam().mLibrary == Workflow::kStopped)
        return;
    const bool hostMode = GetParam().mLibrary == Workflow::kStartedInHostMode;
    mDevice = Start(hostMode);
    if (!mDevice)
        throw std::runtime_error("There is no usable device.");
    // An idle device would preload every kernel.
    if (hostMode)
        mAccess.emplace(*mDevice);
}

void FailureSweep::ShutDown()
{
    mAccess.reset();
    mDevice.reset();
    Stop();
    EXPECT_EQ(Simulation::LiveHandles(), (std::map<std::string, size_t>()));
}

} // namespace ZV::Testing
