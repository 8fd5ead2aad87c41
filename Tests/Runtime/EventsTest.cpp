/*
 * Checks how a caller learns that queued device work has ended: by waiting on or querying an
 * event, or through a poll that runs a callback once an event is complete. QueueHold and
 * ManualEvent let a test decide when work ends, so that it can look at the state before and after.
 * The poll's callbacks run on another thread with exclusive access to the device, so a test gives
 * up mAccess before it waits for one. Some tests also refuse driver calls, to show that the
 * fallbacks still wait for the work.
 */
#include "DeviceBuffer.h"
#include "Fixtures.h"
#include "ManualEvent.h"
#include "QueueHold.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <boost/smart_ptr/weak_ptr.hpp>

#include <algorithm>
#include <future>

namespace ZV::Testing {
namespace {

using Events = DeviceTest;
using EventPoll = DeviceTest;
using namespace std::chrono_literals;

/// The threads that have run a callback of LetsGoOfTheExecutorsThatItHasLeft, and have not ended.
std::atomic<int> gLiveCallbackThreads = 0;

TEST_F(Events, AMarkerCompletesWithTheWorkBeforeIt)
{
    const CommandQueuePtr queue = mDevice->GetCommandQueue();
    QueueHold hold(*mDevice);
    const EventPtr marker = queue->EnqueueMarker();
    EXPECT_FALSE(marker->IsComplete());
    EXPECT_FALSE(marker->HasFailed());
    hold.Release();
    std::async(std::launch::async, [&] { marker->Wait(); }).get();
    EXPECT_TRUE(marker->IsComplete());
    EXPECT_FALSE(marker->HasFailed());
}

// Refuses the entry points behind a marker one at a time, each while the queue is held. Whichever
// call fails, Wait() must last until the hold is released, and the refusal must not be reported as
// failed work.
TEST_F(Events, AWaitDoesNotEndEarlyWhateverTheDriverRefuses)
{
    ZV_NEEDS_STEERING();
    const std::vector<const char*> entryPoints =
        IsCUDA() ? std::vector{"cuEventCreate", "cuEventRecord", "cuEventSynchronize", "cuEventQuery"}
                 : std::vector{"clEnqueueMarker", "clFlush", "clWaitForEvents", "clGetEventInfo"};
    const DeviceBuffer buffer(mDevice, 16);
    for (const char* entryPoint : entryPoints) {
        QueueHold hold(*mDevice);
        FillWithOpaqueBlack(mDevice, buffer.Get(), 16, kPixelFormat_GPU_BGRA_4444_32f, 0, 0, 1, 1);
        std::atomic<bool> isReleased = false;
        auto releaser = std::async(std::launch::async, [&] {
            std::this_thread::sleep_for(30ms);
            // Set before the release, because the waiter may return as soon as the queue is let go
            // and would otherwise read false.
            isReleased = true;
            hold.Release();
        });
        // Armed after the fill, so that the first call to be refused is one that the marker or its
        // wait makes.
        Simulation::FailCall(1, Simulation::Failure::kOnce, entryPoint);
        const EventPtr marker = mDevice->GetCommandQueue()->EnqueueMarker();
        marker->Wait();
        EXPECT_TRUE(isReleased) << entryPoint;
        EXPECT_FALSE(marker->HasFailed()) << entryPoint;
        EXPECT_EQ(Simulation::StopFailing(), entryPoint);
    }
}

// An event may outlive the library's run: after Stop() it counts as complete, its Wait() returns,
// and its reference can be dropped on another thread.
TEST_F(Events, StaySafeAfterTerminate)
{
    EventPtr marker = mDevice->GetCommandQueue()->EnqueueMarker();
    Stop();
    std::async(std::launch::async, [&] {
        EXPECT_TRUE(marker->IsComplete());
        marker->Wait();
        marker.reset();
    }).get();
}

// An empty FutureEvent is incomplete and has no handle, and asking for the handle raises an
// assertion. Wait() first waits for SetQueuedEvent() and then for the event that was set.
TEST_F(Events, AFutureEventAnswersForTheQueuedOne)
{
    FutureEvent future;
    const auto queued = boost::make_shared<ManualEvent>();
    EXPECT_FALSE(future.IsComplete());
    EXPECT_EQ(future.GetHandle(), nullptr);
    EXPECT_EQ(TakeAssertions(), std::vector<std::string>{"ZV::FutureEvent::GetHandle: mQueuedEvent: "});

    auto producer = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(30ms);
        future.SetQueuedEvent(queued);
    });
    future.Wait();
    EXPECT_TRUE(queued->mIsComplete);
    EXPECT_TRUE(future.IsComplete());
}

// If GetHandle() kept a lock that SetQueuedEvent() needs while its assertion is handled, the
// producer would stand still, the ten seconds would run out and wasSetMeanwhile would stay false.
TEST_F(Events, AFutureEventTakesItsQueuedOneWhileItsAssertionIsShown)
{
    FutureEvent future;
    // Declared outside the handler because the future of std::async joins in its destructor;
    // inside, a blocked producer would keep the handler from returning at all.
    std::future<void> producer;
    bool wasSetMeanwhile = false;
    // Like a host's dialog, the handler holds its thread until the producer has been able to go on.
    const auto fixturesHandler = moxcore::debug::SetAssertHandler([&](const moxcore::debug::Assertion&) {
        producer = std::async(std::launch::async, [&] { future.SetQueuedEvent(boost::make_shared<ManualEvent>()); });
        wasSetMeanwhile = producer.wait_for(10s) == std::future_status::ready;
        return moxcore::debug::AssertResponse::kContinue;
    });
    EXPECT_EQ(future.GetHandle(), nullptr);
    moxcore::debug::SetAssertHandler(fixturesHandler);
    EXPECT_TRUE(wasSetMeanwhile);
    EXPECT_TRUE(future.GetQueuedEvent());
}

TEST_F(EventPoll, RunsWhatIsDueInOrderOnTheExecutor)
{
    for (int start = 0; start < 2; ++start) {
        Restart();
        std::string order;
        const auto orderIs = [&](const char* expected) {
            return Eventually([&] {
                const ExclusiveAccess access(*mDevice);
                return order == expected;
            });
        };
        // Servicing the poll from inside a callback must not run other entries there, or their
        // letters would come before this one's.
        const auto note = [&, caller = std::this_thread::get_id()](char name) {
            EXPECT_TRUE(std::this_thread::get_id() != caller);
            EXPECT_TRUE(mDevice->CurrentThreadHasExclusiveAccess());
            ServiceEventPoll(mDevice);
            order += name;
        };

        const auto late = boost::make_shared<ManualEvent>();
        AddEventPoll(mDevice, late, [&] { note('a'); });
        AddEventPoll(mDevice, mDevice->GetCommandQueue()->EnqueueMarker(), [&] {
            // c is added, and the poll serviced, before b is noted, yet the result is "bc": an
            // entry added by a callback runs after that callback has returned.
            AddEventPoll(mDevice, {}, [&] { note('c'); });
            note('b');
        });
        AddEventPoll(mDevice, late, [&] { note('d'); });
        mAccess.reset();
        EXPECT_TRUE(orderIs("bc"));
        {
            const ExclusiveAccess access(*mDevice);
            late->mIsComplete = true;
        }
        // a and d wait for the same event and become due together, so they run in the order in
        // which they were added, which gives "bc" and then "ad".
        EXPECT_TRUE(orderIs("bcad"));
    }
}

// Entries belong to the device's poll and not to the executor on which they were added: both must
// run though two executors are replaced and the second is terminated.
TEST_F(EventPoll, FollowsAnExecutorThatIsReplacedUnderTheAccess)
{
    std::atomic<int> runs = 0;
    AddEventPoll(mDevice, {}, [&] { ++runs; });
    std::this_thread::sleep_for(30ms); // The first executor's job now waits for the access.
    mDevice->SetExecutor({});
    const auto late = boost::make_shared<ManualEvent>();
    AddEventPoll(mDevice, late, [&] { ++runs; });

    const auto second = mDevice->GetExecutor();
    mDevice->SetExecutor({});
    second->Terminate();
    mAccess.reset();
    second->Flush();
    late->mIsComplete = true;
    EXPECT_TRUE(Eventually([&] { return runs == 2; }, 10s));
}

TEST_F(EventPoll, LetsGoOfTheExecutorsThatItHasLeft)
{
    constexpr int kMoves = 50;
    mAccess.reset();
    const auto pollOnce = [this] {
        const auto hasRun = std::make_shared<std::atomic<bool>>(false);
        AddEventPoll(mDevice, {}, [hasRun] {
            // Constructed by the first callback on a thread, which counts that thread once; the
            // deleter runs when the thread ends, and shared_ptr calls it for a null pointer too.
            thread_local const std::shared_ptr<void> untilThreadEnds((++gLiveCallbackThreads, nullptr),
                                                                     [](void*) { --gLiveCallbackThreads; });
            *hasRun = true;
        });
        return Eventually([&] { return hasRun->load(); }, 10s);
    };

    std::vector<boost::weak_ptr<moxcore::threads::AsyncExecutor>> left;
    for (int move = 0; move < kMoves; ++move) {
        ASSERT_TRUE(pollOnce());
        left.push_back(mDevice->GetExecutor());
        mDevice->SetExecutor({});
    }
    // A pass on the present executor lets go of those where no pass runs.
    const auto isLetGo = [](const auto& executor) { return executor.expired(); };
    EXPECT_TRUE(Eventually([&] { return pollOnce() && std::ranges::all_of(left, isLetGo); }, 10s));
    // Expired pointers show that the executors are gone, and this count that their threads have
    // ended too, down to the present executor's.
    EXPECT_TRUE(Eventually([] { return gLiveCallbackThreads == 1; }, 10s)) << gLiveCallbackThreads;
}

// The poller must not keep AddEventPoll() out while it blocks in a driver wait. The hold keeps it
// in that wait until another thread has tried to add an entry.
TEST_F(EventPoll, TakesEntriesWhileItWaitsForTheDriver)
{
    ZV_NEEDS_STEERING();
    struct Case
    {
        const char* mRefused;
        Simulation::Failure mFailure;
        const char* mWait; ///< What the poller then waits in.
        bool mHasEvent;
    };
    using enum Simulation::Failure;
    // A query that fails leaves only a wait for the event, and a marker that cannot be made a wait for the queue.
    const std::vector<Case> cases = IsCUDA()
                                        ? std::vector<Case>{{"cuEventQuery", kFromThenOn, "cuEventSynchronize", true},
                                                            {"cuEventRecord", kOnce, "cuStreamSynchronize", false}}
                                        : std::vector<Case>{{"clGetEventInfo", kFromThenOn, "clWaitForEvents", true},
                                                            {"clEnqueueMarker", kOnce, "clFinish", false}};
    const DeviceBuffer buffer(mDevice, 16);
    for (const Case& test : cases) {
        if (!mAccess)
            mAccess.emplace(*mDevice);
        QueueHold hold(*mDevice);
        FillWithOpaqueBlack(mDevice, buffer.Get(), 16, kPixelFormat_GPU_BGRA_4444_32f, 0, 0, 1, 1);
        const EventPtr event = test.mHasEvent ? mDevice->GetCommandQueue()->EnqueueMarker() : nullptr;
        const auto hasRun = std::make_shared<std::atomic<bool>>(false);
        const uint64_t waits = Simulation::CallCount(test.mWait);
        Simulation::FailCall(1, test.mFailure, test.mRefused);
        AddEventPoll(mDevice, event, [hasRun] { *hasRun = true; });
        mAccess.reset();
        EXPECT_TRUE(Eventually([&] { return Simulation::CallCount(test.mWait) > waits; }, 10s)) << test.mRefused;

        auto adding =
            std::async(std::launch::async, [this] { AddEventPoll(mDevice, boost::make_shared<ManualEvent>(), [] {}); });
        EXPECT_EQ(adding.wait_for(10s), std::future_status::ready) << test.mRefused;
        EXPECT_FALSE(*hasRun) << test.mRefused;
        hold.Release();
        EXPECT_TRUE(Eventually([&] { return hasRun->load(); }, 10s)) << test.mRefused;
        EXPECT_EQ(Simulation::StopFailing(), test.mRefused);
        // Drops the ManualEvent's entry, which nothing completes, so that the next case starts
        // with an empty poll.
        TerminateEventPoll(mDevice);
    }
}

// The first entry's pass starts to drain the queue before the second entry and its fill exist. The
// end of that drain therefore says nothing about the second entry, which must wait for the later
// fill as well.
TEST_F(EventPoll, AnEntryWithoutAnEventWaitsForWorkEnqueuedWhileAPassMadeItsMarker)
{
    ZV_NEEDS_STEERING();
    if (!IsCUDA())
        GTEST_SKIP() << "An OpenCL queue that cannot make a marker finishes the later work too.";
    const DeviceBuffer buffer(mDevice, 16);
    QueueHold hold(*mDevice);
    FillWithOpaqueBlack(mDevice, buffer.Get(), 16, kPixelFormat_GPU_BGRA_4444_32f, 0, 0, 1, 1);
    std::atomic<bool> firstHasRun = false;
    AddEventPoll(mDevice, {}, [&] { firstHasRun = true; });
    const uint64_t drains = Simulation::CallCount("cuStreamSynchronize");
    Simulation::FailCall(1, Simulation::Failure::kOnce, "cuEventRecord");
    mAccess.reset();
    // The pass has seen the entry, and waits for the work so far in the place of the marker that it could not make.
    ASSERT_TRUE(Eventually([&] { return Simulation::CallCount("cuStreamSynchronize") > drains; }, 10s));

    // A caller that enqueues without the exclusive access, which the context that is current on this thread allows.
    FillWithOpaqueBlack(mDevice, buffer.Get(), 16, kPixelFormat_GPU_BGRA_4444_32f, 0, 0, 1, 1);
    const EventPtr later = mDevice->GetCommandQueue()->EnqueueMarker();
    std::atomic<bool> wasLaterComplete = false;
    std::atomic<bool> secondHasRun = false;
    AddEventPoll(mDevice, {}, [&] {
        // Stored before secondHasRun, so that whoever sees the second flag also sees this result.
        wasLaterComplete = later->IsComplete();
        secondHasRun = true;
    });
    // Long beside the time that the pass takes after its wait, so that the later work still runs then.
    Simulation::Set("CUDA_LATENCY_US", 300'000);
    hold.Release();
    EXPECT_TRUE(Eventually([&] { return firstHasRun && secondHasRun; }, 10s));
    EXPECT_TRUE(wasLaterComplete);
    EXPECT_EQ(Simulation::StopFailing(), "cuEventRecord");
    Simulation::Set("CUDA_LATENCY_US", 0);
}

TEST_F(EventPoll, DoesNotSpin)
{
    const auto never = boost::make_shared<ManualEvent>();
    const auto start = std::chrono::steady_clock::now();
    AddEventPoll(mDevice, never, [] { ADD_FAILURE() << "A dropped callback ran."; });
    mAccess.reset();
    ASSERT_TRUE(Eventually([&] { return never->mQueries > 20; }));
    // More than 20 queries in no less than 15 ms: 21 queries have 20 gaps, which makes 0.75 ms a
    // gap on average.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 15ms);

    TerminateEventPoll(mDevice);
    // The one reference left is the test's own, so the poll has dropped the entry together with
    // its event.
    EXPECT_EQ(never.use_count(), 1);
}

// Failed work still ends its entry: the callback runs, and HasFailed() is where the failure shows.
TEST_F(EventPoll, DoesNotKeepAnEventWhoseWorkFailed)
{
    ZV_NEEDS_STEERING();
    const DeviceBuffer buffer(mDevice, 16);
    Simulation::Set(ByFramework("CUDA_WORK_FAILS", "OPENCL_WORK_FAILS"), 1);
    FillWithOpaqueBlack(mDevice, buffer.Get(), 16, kPixelFormat_GPU_BGRA_4444_32f, 0, 0, 1, 1);
    const EventPtr marker = mDevice->GetCommandQueue()->EnqueueMarker();
    std::atomic<bool> hasRun = false;
    AddEventPoll(mDevice, marker, [&] { hasRun = true; });
    mAccess.reset();
    EXPECT_TRUE(Eventually([&] { return hasRun.load(); }));
    EXPECT_TRUE(marker->HasFailed());
}

} // namespace
} // namespace ZV::Testing
