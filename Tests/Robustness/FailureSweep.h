// Fails each driver call of a workflow in turn: once alone, and once together with every call after it.
#pragma once

#include "Fixtures.h"

namespace ZV::Testing {

/// Empty when the workflow was told of a failure.
using Outcome = std::optional<std::vector<uint8_t>>;

struct Workflow
{
    enum Library
    {
        kStarted,
        kStartedInHostMode,
        kStopped, ///< The workflow starts and stops the library itself, and gets no device.
    };

    const char* mName;
    /// Does what a careful host would, on one of two inputs. They alternate, so that what an earlier run has left in a
    /// buffer is never the right result.
    Outcome (*mRun)(const DevicePtr& device, int input);
    Library mLibrary = kStarted;
    /// A setting of the simulator that is 1 throughout.
    const char* mSimulatorFlag = nullptr;
    /// An entry of the debug database that is false throughout.
    const char* mDebugFlagOff = nullptr;
};

inline void PrintTo(const Workflow& workflow, std::ostream* stream)
{
    *stream << workflow.mName;
}

/// Every run must end with the result of an undisturbed one, or with a reported failure. Afterwards the workflow must
/// succeed again, after a restart at the latest. No simulator may see a violation, and nothing may leak.
class FailureSweep : public LibraryTest, public ::testing::WithParamInterface<Workflow>
{
protected:
    ~FailureSweep() override;

    void Sweep();

private:
    using CallCounts = std::map<std::string, uint64_t>;

    enum class Context
    {
        kUsed,
        kNew,
    };

    CallCounts LearnResult(int input);
    void SweepCalls(const std::string& entryPoint, uint64_t count, Context context);
    void Try(const std::string& entryPoint, uint64_t nth, Simulation::Failure failure);
    void Recover();

    Outcome Run(int input, bool mustRestoreContext = true);
    void Restart();
    void ShutDown();

    DevicePtr mDevice;
    std::optional<ExclusiveAccess> mAccess;
    Outcome mExpected[2];
    int mPoints = 0;
    int mReportedFailures = 0;
    int mRecoveriesByRestart = 0;
};

} // namespace ZV::Testing
