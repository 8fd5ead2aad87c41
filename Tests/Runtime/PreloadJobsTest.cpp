#include "Device/DeviceImpl.h"
#include "Fixtures.h"
#include "ModuleManager/ModuleManager.h"

#include <boost/make_shared.hpp>

#include <deque>
#include <thread>

namespace ZV::Testing {
namespace {

/// Keeps the jobs until the test runs them, one at a time, on a thread of its choice.
class HeldJobs final : public moxcore::threads::AsyncExecutor
{
public:
    bool Post(moxcore::threads::Job job, int /*priority*/) override
    {
        const std::lock_guard lock(mMutex);
        mJobs.push_back(std::move(job));
        return true;
    }

    void Terminate() override {}
    bool IsTerminated() const override { return false; }

    void Flush() override
    {
        while (RunOne()) {
        }
    }

    size_t Count() const
    {
        const std::lock_guard lock(mMutex);
        return mJobs.size();
    }

    /// Runs the oldest job, if there is one.
    bool RunOne()
    {
        moxcore::threads::Job job;
        {
            const std::lock_guard lock(mMutex);
            if (mJobs.empty())
                return false;
            job = std::move(mJobs.front());
            mJobs.pop_front();
        }
        job();
        return true;
    }

private:
    mutable std::mutex mMutex;
    std::deque<moxcore::threads::Job> mJobs;
};

/// A device outside host mode, whose preload jobs the test runs itself.
class PreloadJobs : public LibraryTest
{
protected:
    void SetUp() override
    {
        ZV_NEEDS_STEERING();
        mDevice = Start();
        ASSERT_TRUE(mDevice);
        mDevice->GetImpl().mModules.EnablePreloading(mJobs);
    }

    /// A release that leaves the device idle posts a job.
    void TakeAndRelease() const { const ExclusiveAccess access(*mDevice); }

    static size_t LiveModules() { return Simulation::LiveHandles()[ByFramework("CUmodule", "cl_program")]; }
    static uint64_t LoadCount() { return Simulation::CallCount(ByFramework("cuModuleLoadData", "clBuildProgram")); }

    const boost::shared_ptr<HeldJobs> mJobs = boost::make_shared<HeldJobs>();
    DevicePtr mDevice;
};

TEST_F(PreloadJobs, LoadOneModuleEachAndFinishWithTheLast)
{
    moxcore::debug::SetTraceLevel("Zuraver", 7);
    TakeAndRelease();
    ASSERT_EQ(mJobs->Count(), 1u);
    size_t jobs = 0;
    for (size_t modules = LiveModules(); mJobs->RunOne(); modules = LiveModules(), ++jobs) {
        // The last job may find only modules that had been loaded before.
        if (mJobs->Count() > 0) {
            EXPECT_EQ(LiveModules(), modules + 1) << "job " << jobs;
        } else {
            EXPECT_LE(LiveModules(), modules + 1) << "job " << jobs;
        }
        ASSERT_LE(mJobs->Count(), 1u);
    }
    EXPECT_GT(jobs, 1u);
    EXPECT_EQ(CountContaining(TakeTraces(), "Loading modules took: "), 1u);

    const uint64_t loads = LoadCount();
    TakeAndRelease();
    EXPECT_EQ(mJobs->Count(), 0u) << "Nothing is left to preload.";
    EXPECT_EQ(LoadCount(), loads);
}

TEST_F(PreloadJobs, RememberAModuleThatFailedToLoad)
{
    TakeAndRelease();
    Simulation::FailCall(1, Simulation::Failure::kFromThenOn, ByFramework("cuModuleLoadData", "clBuildProgram"));
    ASSERT_TRUE(mJobs->RunOne());
    ASSERT_FALSE(Simulation::StopFailing().empty());
    // Failures do not end a job, so this one has tried every module that had not been loaded.
    EXPECT_EQ(mJobs->Count(), 0u);
    TakeAssertions();
    TakeTraces();

    moxcore::debug::SetTraceLevel("GPU", 4);
    const ExclusiveAccess access(*mDevice);
    const uint64_t loads = LoadCount();
    std::vector<std::string> names;
    size_t count = 0;
    GetModuleManager().GetRegisteredModuleNames(mDevice->GetInfo(), names, count);
    size_t missing = 0;
    for (const std::string& module : names)
        missing += mDevice->FindModule(module) == nullptr ? 1 : 0;
    EXPECT_GT(missing, 0u);
    EXPECT_EQ(LoadCount(), loads) << "A module that failed in the background is not tried again.";
    EXPECT_EQ(CountContaining(TakeTraces(), "Cannot find module: "), 0u);
}

TEST_F(PreloadJobs, AreNotPostedByAReleaseThatAThreadWaitsFor)
{
    DeviceImpl& impl = mDevice->GetImpl();
    std::optional<ExclusiveAccess> held(std::in_place, *mDevice);
    moxcore::threads::Gate taken;
    moxcore::threads::Gate letGo;
    std::thread waiter([&] {
        const ExclusiveAccess access(*mDevice);
        taken.Open();
        letGo.PassThrough();
    });
    ASSERT_TRUE(Eventually([&] { return impl.mWaiterCount == 1; }));
    held.reset();
    taken.PassThrough();
    EXPECT_EQ(mJobs->Count(), 0u);
    letGo.Open();
    waiter.join();
    EXPECT_EQ(mJobs->Count(), 1u) << "The waiter's own release leaves the device idle.";
}

TEST_F(PreloadJobs, MakeWayForAThreadThatAsksForTheDevice)
{
    TakeAndRelease();
    ASSERT_EQ(mJobs->Count(), 1u);
    const size_t modules = LiveModules();
    {
        // What a thread that asks for the device does first, before it takes any lock.
        DeviceImpl& impl = mDevice->GetImpl();
        ++impl.mWaiterCount;
        mJobs->RunOne();
        --impl.mWaiterCount;
    }
    EXPECT_EQ(LiveModules(), modules);
    EXPECT_EQ(mJobs->Count(), 0u) << "The waiter's release posts the next job.";

    TakeAndRelease();
    ASSERT_TRUE(mJobs->RunOne());
    EXPECT_EQ(LiveModules(), modules + 1) << "The names were kept.";
}

} // namespace
} // namespace ZV::Testing
