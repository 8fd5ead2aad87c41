/*
 * Tests the tracing, assertion, logging, debug database and debug monitor facilities. Their sinks,
 * handlers and entries are shared by the whole process, so tests that install one with references
 * to local variables take it out again before those variables go. The last test runs in a child
 * process to see whether the facilities can still be used during exit.
 */
#include <moxcore/Assert.h>
#include <moxcore/DebugDatabase.h>
#include <moxcore/DebugMonitor.h>
#include <moxcore/ExceptionGuard.h>
#include <moxcore/Logging.h>
#include <moxcore/Threads.h>
#include <moxcore/Trace.h>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

using namespace moxcore::debug;

TEST(Trace, LevelsAreByCategoryAndEveryChangeIsCounted)
{
    // A category without a level of its own lets level 0 through and nothing above it.
    EXPECT_TRUE(TraceEnabled("GPU", 0));
    EXPECT_FALSE(TraceEnabled("GPU", 1));

    const uint32_t atFirst = TraceChangeCount();
    SetTraceLevel("GPU", 4);
    SetTraceLevel("Quiet", kTraceOff);
    EXPECT_TRUE(TraceEnabled("GPU", 4));
    // Categories are matched by their whole name, so the level of "GPU" does not reach
    // "GPU264Decode", and kTraceOff shuts out even level 0.
    EXPECT_FALSE(TraceEnabled("GPU", 5) || TraceEnabled("GPU264Decode", 4) || TraceEnabled("Quiet", 0));

    const uint32_t afterSetting = TraceChangeCount();
    ResetTraceLevels();
    EXPECT_FALSE(TraceEnabled("GPU", 4));
    EXPECT_LT(atFirst, afterSetting);
    EXPECT_LT(afterSetting, TraceChangeCount());
}

TEST(Trace, ASinkNeedsNoLockAndMayThrowOrRemoveItself)
{
    std::string lines;
    // The sink appends to a plain string from two threads, which works because Trace does not run
    // it twice at once. Two threads write 1000 times two characters, 4000 in all.
    SetTraceSink([&](std::string_view text) { lines += text; });
    {
        const auto write = [] {
            for (int i = 0; i < 1000; ++i) {
                Trace("ab");
            }
        };
        // Joined at the end of this block, before the size is read.
        const std::jthread other(write);
        write();
    }
    EXPECT_EQ(lines.size(), 4000u);

    // The sink reads its own capture after removing itself, so the running function has to outlive
    // its removal. The exception must not reach the caller of Trace.
    SetTraceSink([&, held = std::string(100, 'x')](std::string_view) {
        SetTraceSink({});
        lines = held;
        throw std::runtime_error("broken");
    });
    Trace("lost");
    EXPECT_EQ(lines, std::string(100, 'x'));
}

TEST(Assert, TheHandlerDecidesAboutBreakingAndIgnoring)
{
    // Shared by all the calls below, as the flag of a single assertion site would be.
    std::atomic<bool> ignore = false;
    int reportCount = 0;
    const auto raise = [&](AssertResponse response, bool canIgnore) {
        SetAssertHandler([&, response](const Assertion&) {
            ++reportCount;
            return response;
        });
        return BreakAfterAssertDialog(ignore, "false", "message", "file", 1, "function", canIgnore);
    };
    EXPECT_TRUE(raise(AssertResponse::kBreak, true));
    // With canIgnore false the wish to ignore is not remembered, so the next call still reaches
    // the handler. That one does set the flag, and the fourth call returns false without a report,
    // which leaves the count at 3.
    EXPECT_FALSE(raise(AssertResponse::kIgnoreFromNowOn, false));
    EXPECT_FALSE(raise(AssertResponse::kIgnoreFromNowOn, true));
    EXPECT_FALSE(raise(AssertResponse::kBreak, true));
    EXPECT_EQ(reportCount, 3);
    SetAssertHandler({});
}

TEST(Assert, AGuardedExceptionGivesNullAndGoesToStandardError)
{
    using moxcore::utility::exceptions::CallGuarded;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CallGuarded([] { return 3; }, "Load.cpp", 6, "Load"), 3);
    // The line break at the end of the message is trimmed, and the successful call before this one
    // prints nothing.
    EXPECT_EQ(CallGuarded([]() -> void* { throw std::runtime_error("broken\r\n"); }, "Load.cpp", 7, "Load"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Load.cpp:7: Load: assertion 'no exception' failed: broken\n");
}

TEST(Logging, IsEnabledWhileThereIsASink)
{
    using namespace moxcore::logging;
    const auto message = boost::make_shared<LogMessage>();
    boost::shared_ptr<const LogMessage> received;
    Log(message);
    SetLogSink([&](const auto& record) { received = record; });
    EXPECT_TRUE(LoggingIsEnabled());
    Log(message);
    // Compares pointers: the sink is handed the same message object and not a copy.
    EXPECT_EQ(received, message);
    SetLogSink({});
    EXPECT_FALSE(LoggingIsEnabled());
}

TEST(DebugDatabase, AnEmptyEntryIsNotAMissingOne)
{
    DebugDatabase& database = DebugDatabase::Instance();
    database.SetEntry("Key", "true");
    // Replaces the first value. The empty string is then returned as it is, and the default
    // appears only after the removal.
    database.SetEntry("Key", "");
    EXPECT_EQ(database.GetEntry("Key", "default"), "");
    database.RemoveEntry("Key");
    EXPECT_EQ(database.GetEntry("Key", "default"), "default");
}

TEST(DebugMonitor, UnregisteringWaitsForAPrintInProgress)
{
    moxcore::threads::Gate printing;
    bool hasPrinted = false;
    EXPECT_TRUE(RegisterDebugMonitorCallback("Page", [](auto& stream) { stream << "replaced"; }));
    // Registering a name again returns false but does replace the callback, as the printed text
    // shows.
    EXPECT_FALSE(RegisterDebugMonitorCallback("Page", [&](auto& stream) {
        printing.Open();
        // Leaves time for the main thread to unregister during the print. If unregistering did not
        // wait, hasPrinted would still be false when it is checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        stream << "Size: " << u"1";
        hasPrinted = true;
    }));
    EXPECT_EQ(ListDebugMonitorPages(), std::vector<std::string>{"Page"});

    const std::jthread monitor([] { EXPECT_TRUE(PrintDebugMonitorPage("Page") == u"Size: 1"); });
    // Without this wait the page could be gone before the monitor thread starts to print it.
    printing.PassThrough();
    EXPECT_TRUE(UnregisterDebugMonitorCallback("Page"));
    EXPECT_TRUE(hasPrinted);
    EXPECT_FALSE(UnregisterDebugMonitorCallback("Page"));
    EXPECT_FALSE(PrintDebugMonitorPage("Page"));
}

TEST(SingletonsDeathTest, OutliveStaticDestructors)
{
    // A fresh process, so that the handler is registered before the singletons exist and runs after they would go.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto exitWithLateUser = [] {
        std::atexit([] {
            // The expected text reaches standard error only if both the level and the entry can
            // still be read at this point.
            if (TraceEnabled("Late", 3)) {
                Trace(DebugDatabase::Instance().GetEntry("Late", "gone"));
            }
        });
        SetTraceLevel("Late", 3);
        DebugDatabase::Instance().SetEntry("Late", "the entry is still in the database");
        std::exit(0);
    };
    EXPECT_EXIT(exitWithLateUser(), testing::ExitedWithCode(0), "the entry is still in the database");
}

} // namespace
