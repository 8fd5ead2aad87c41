/*
 * Runs one set of tests on four kinds of executor, then tests what is special to shared executors,
 * sub-executors, QueueOnlyOnce and Gate. Gates hold jobs at a known point, so that the main thread
 * can post, terminate or release something while a job is running or queued. Where a missing wait
 * would otherwise go unseen, Linger slows one side down. Results are read after a Flush, a join or
 * the release of the executor, which is what makes plain variables usable in many of the jobs.
 */
#include <moxcore/Assert.h>
#include <moxcore/Executor.h>
#include <moxcore/QueueOnlyOnce.h>
#include <moxcore/Threads.h>

#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <optional>
#include <thread>

namespace {

using namespace moxcore::threads;
using namespace std::chrono_literals;

// Limits waits that should succeed, so that a deadlock ends as a failed test after 20 seconds.
constexpr int64_t kPatienceMs = 20000;

/// Long enough for a wait that is missing to show.
void Linger()
{
    std::this_thread::sleep_for(20ms);
}

struct Kind
{
    const char* mName;
    AsyncExecutorPtr (*mCreate)();
    // True if jobs run one at a time in the order of posting. The sub-executor created with 1 is
    // serial although its parent is not.
    bool mIsSerial;
};

const Kind kKinds[] = {
    {"Threaded", [] { return CreateAsyncThreadedExecutor("A name too long for a thread 01"); }, true},
    {"CPUBound", CreateCPUBoundExecutor, false},
    {"IOBound", CreateIOBoundExecutor, false},
    {"Sub", [] { return CreateSubExecutor(CreateIOBoundExecutor(), 1); }, true},
};

class EveryExecutor : public testing::TestWithParam<Kind>
{
protected:
    AsyncExecutorPtr mExecutor = GetParam().mCreate();
};

INSTANTIATE_TEST_SUITE_P(, EveryExecutor, testing::ValuesIn(kKinds), [](const auto& kind) { return kind.param.mName; });

TEST_P(EveryExecutor, RunsEachJobOnceAndASerialOneInOrder)
{
    std::vector<int> expected(300);
    std::iota(expected.begin(), expected.end(), 0);
    std::vector<int> order(expected.size());
    std::atomic<size_t> count = 0;
    for (const int job : expected) {
        // The atomic counter gives each job a slot of its own, so parallel jobs never write to the
        // same element. The second argument runs from 0 to 6 and must not change the order on a
        // serial executor.
        ASSERT_TRUE(mExecutor->Post([&, job] { order.at(count++) = job; }, job % 7));
    }
    mExecutor->Flush();

    if (!GetParam().mIsSerial) {
        // Parallel jobs may finish in any order, but after sorting a lost or repeated job still
        // shows.
        std::sort(order.begin(), order.end());
    }
    EXPECT_EQ(order, expected);
}

TEST_P(EveryExecutor, TerminateRefusesNewJobsAndKeepsQueuedOnes)
{
    Gate terminated;
    std::atomic<int> count = 0;
    // Keeps a serial executor busy, so that the next job is still queued when Terminate is called.
    mExecutor->Post([&] { terminated.PassThrough(); });
    mExecutor->Post([&] { ++count; });
    EXPECT_FALSE(mExecutor->IsTerminated());

    mExecutor->Terminate();
    EXPECT_TRUE(mExecutor->IsTerminated());
    // Adds 100 so that a job accepted by mistake could not be taken for the queued one.
    EXPECT_FALSE(mExecutor->Post([&] { count += 100; }));
    terminated.Open();
    mExecutor->Flush();
    EXPECT_EQ(count, 1);
    // A terminated executor must not be handed out again, even by the functions that share theirs.
    EXPECT_FALSE(GetParam().mCreate()->IsTerminated());
}

TEST_P(EveryExecutor, FlushWaitsForTheDestructionOfEarlierJobsButNotForLaterOnes)
{
    bool destroyed = false;
    // Holds no object; its deleter runs when the job that captured it is destroyed. The pause
    // makes a Flush that waits just for the job's body return too early.
    std::shared_ptr<void> held(nullptr, [&](void*) {
        Linger();
        destroyed = true;
    });
    mExecutor->Post([held = std::move(held)] { Linger(); });
    // Each run posts the next one, so a Flush that waited for an empty queue would never return.
    std::function<void()> repost = [&] { mExecutor->Post(repost); };
    repost();

    mExecutor->Flush();
    EXPECT_TRUE(destroyed);
    // The next Post is now refused, which ends the chain. The Flush after it must finish before
    // repost goes out of scope, because the jobs refer to it.
    mExecutor->Terminate();
    mExecutor->Flush();
}

TEST_P(EveryExecutor, ReportsAnExceptionAndGoesOn)
{
    std::vector<std::string> reports;
    moxcore::debug::SetAssertHandler([&](const moxcore::debug::Assertion& assertion) {
        reports.emplace_back(assertion.mMessage);
        return moxcore::debug::AssertResponse::kContinue;
    });
    mExecutor->Post([] { throw std::runtime_error("broken"); });
    // Waiting here keeps the two reports in order and the vector free of simultaneous access.
    mExecutor->Flush();
    // Something other than a std::exception has to be reported as well, though its text is left
    // open.
    mExecutor->Post([] { throw 1; });
    mExecutor->Flush();
    moxcore::debug::SetAssertHandler({});

    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "broken");
}

TEST_P(EveryExecutor, ItsOwnJobMayFlushAndReleaseIt)
{
    const boost::weak_ptr<AsyncExecutor> watcher = mExecutor;
    // The gates are shared with the jobs, which may still need them if the test gives up waiting
    // and returns.
    const auto onlyJobHoldsIt = std::make_shared<Gate>();
    const auto released = std::make_shared<Gate>();
    const auto finished = std::make_shared<Gate>();
    // The lambda is mutable so that it can reset its own reference. By then the fixture has
    // dropped its one, so the executor is released from inside its own job.
    mExecutor->Post([executor = mExecutor, onlyJobHoldsIt, released]() mutable {
        onlyJobHoldsIt->PassThrough();
        executor->Flush();
        executor.reset();
        released->Open();
    });
    // Already queued when the executor is released, and still has to run.
    mExecutor->Post([released, finished] {
        released->PassThrough();
        finished->Open();
    });
    mExecutor.reset();
    onlyJobHoldsIt->Open();

    EXPECT_TRUE(finished->PassThrough(kPatienceMs));
    EXPECT_TRUE(watcher.expired());
}

TEST_P(EveryExecutor, ReleasingItRunsTheQueueAndEndsItsThreads)
{
    std::atomic<int> jobCount = 0;
    std::atomic<int> liveThreadCount = 0;
    for (int i = 0; i < 10; ++i) {
        mExecutor->Post([&] {
            // Made once per worker thread: the comma expression counts the thread and yields a
            // null pointer, and the deleter counts it out when the thread ends. The pause there
            // exposes a release that does not wait for its threads.
            thread_local const std::shared_ptr<void> untilThreadEnds((++liveThreadCount, nullptr), [&](void*) {
                Linger();
                --liveThreadCount;
            });
            ++jobCount;
        });
    }
    mExecutor.reset();
    EXPECT_EQ(jobCount, 10);
    EXPECT_EQ(liveThreadCount, 0);
}

TEST(SharedExecutors, IOBoundJobsMayWaitForLaterOnes)
{
    std::vector<Gate> gates(40);
    const auto executor = CreateIOBoundExecutor();
    // While one reference is held, asking again gives the same executor.
    EXPECT_EQ(executor, CreateIOBoundExecutor());
    for (size_t i = 0; i < gates.size(); ++i) {
        executor->Post([&, i] {
            // Each job waits for the one posted after it and the last waits for none, so all 40
            // must be able to be in progress at once. The gates then open from 39 down to 0.
            EXPECT_TRUE(i + 1 == gates.size() || gates[i + 1].PassThrough(kPatienceMs));
            gates[i].Open();
        });
    }
    executor->Flush();
}

TEST(SharedExecutors, ComeAndGoUnderContention)
{
    std::atomic<int> count = 0;
    std::vector<std::jthread> threads(4);
    for (auto& thread : threads) {
        thread = std::jthread([&] {
            for (int i = 0; i < 100; ++i) {
                // The sub-executor is a temporary that goes right after the Post, and its job must
                // run all the same.
                EXPECT_TRUE(CreateSubExecutor(CreateCPUBoundExecutor())->Post([&] { ++count; }));
            }
        });
    }
    // Joins the four threads, after which all 4 * 100 jobs must have been counted.
    threads.clear();
    EXPECT_EQ(count, 400);
}

TEST(SubExecutor, IsIndependentOfItsSiblingsButNotOfItsParent)
{
    Gate unblock;
    const auto parent = CreateIOBoundExecutor();
    const auto blocked = CreateSubExecutor(parent);
    const auto other = CreateSubExecutor(parent);
    blocked->Post([&] { EXPECT_TRUE(unblock.PassThrough(kPatienceMs)); });
    // Flushes the parent from a sibling's job while the other one is blocked. If this waited for
    // the blocked job, its gate would time out and fail the test.
    other->Post([&] { parent->Flush(); });
    other->Terminate();
    other->Flush();
    EXPECT_TRUE(blocked->Post([] {}));

    // Terminating the parent reaches its sub-executors, whereas terminating a sibling above did
    // not.
    parent->Terminate();
    EXPECT_TRUE(blocked->IsTerminated());
    EXPECT_FALSE(blocked->Post([] {}));
    unblock.Open();
}

TEST(QueueOnlyOnce, MergesCallsBeforeARunButNotDuringIt)
{
    const auto executor = CreateAsyncThreadedExecutor("Once");
    int runCount = 0;
    std::optional<QueueOnlyOnce> once;
    // The first run queues another one from inside itself, which must not be merged into the run
    // in progress.
    once.emplace([&] { EXPECT_TRUE(++runCount > 1 || once->Queue()); }, executor, 5);
    // Occupies the executor's thread during the action, so that no run can begin before the action
    // is over. The first Flush covers the run that was queued, the second the one which that run
    // has queued in turn.
    const auto whileBlocked = [&](const auto& action) {
        Gate gate;
        executor->Post([&] { gate.PassThrough(); });
        action();
        gate.Open();
        executor->Flush();
        executor->Flush();
    };

    // Three calls make one run, and its own call makes the second.
    whileBlocked([&] { EXPECT_TRUE(once->Queue() && once->Queue() && once->Queue()); });
    EXPECT_EQ(runCount, 2);

    whileBlocked([&] {
        once->Queue();
        // Destroying the object cancels its queued run, so the count stays at 2.
        once.reset();
    });
    EXPECT_EQ(runCount, 2);

    executor->Terminate();
    once.emplace([] {}, executor);
    EXPECT_FALSE(once->Queue());
    // A refused call must not be remembered as pending, or this one would report success.
    EXPECT_FALSE(once->Queue());
}

TEST(QueueOnlyOnce, KeepsItsTaskForARunThatHasBegunAndNotForOneThatIsQueued)
{
    const auto executor = CreateAsyncThreadedExecutor("Once");
    std::optional<QueueOnlyOnce> once;
    const auto makeOnce = [&](const std::function<void()>& body) {
        auto held = std::make_shared<int>();
        // The task owns the only strong reference once this function returns, so the weak one
        // expires exactly when the task is destroyed.
        std::weak_ptr<int> watched = held;
        once.emplace([held = std::move(held), body] { body(); }, executor);
        return watched;
    };

    Gate hasBegun;
    Gate mayEnd;
    const std::weak_ptr<int> running = makeOnce([&] {
        hasBegun.Open();
        mayEnd.PassThrough();
    });
    ASSERT_TRUE(once->Queue());
    ASSERT_TRUE(hasBegun.PassThrough(kPatienceMs));
    // Must return although the run is held at the gate, and must leave the task alive until that
    // run is over.
    once.reset();
    Linger();
    EXPECT_FALSE(running.expired());
    mayEnd.Open();
    executor->Flush();
    EXPECT_TRUE(running.expired());

    Gate blocked;
    executor->Post([&] { blocked.PassThrough(); });
    const std::weak_ptr<int> queued = makeOnce([] { ADD_FAILURE() << "A run began after its object had gone."; });
    ASSERT_TRUE(once->Queue());
    once.reset();
    // Here the run had not begun, so the task goes at once, even while the executor is still
    // blocked.
    EXPECT_TRUE(queued.expired());
    blocked.Open();
    executor->Flush();
}

TEST(Gate, TimesOutWhileClosedAndPassesOnceOpened)
{
    Gate gate;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(gate.PassThrough(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    // The extreme timeouts, here and in the waiter below, must not overflow when a deadline is
    // computed from them.
    EXPECT_FALSE(gate.PassThrough(INT64_MIN));

    const uint32_t mainThread = GetCurrentThreadID();
    auto waiter = std::async(std::launch::async, [&] {
        EXPECT_NE(GetCurrentThreadID(), mainThread);
        return gate.PassThrough(INT64_MAX);
    });
    Linger();
    gate.Open();
    EXPECT_TRUE(waiter.get());
    // An opened gate stays open, so even a timeout of zero passes.
    EXPECT_TRUE(gate.PassThrough(0));
}

} // namespace
