/*
 * Writes trace lines and reports failed assertions. A trace site caches whether it is enabled,
 * tagged with the change count of the trace settings, and its callers ask it before they build a
 * message. The scoped timer uses such a site for a pair of lines.
 */
#include "Support/Diagnostics.h"

#include <moxcore/Assert.h>
#include <moxcore/Threads.h>
#include <moxcore/Trace.h>

#include <cmath>
#include <cstdio>

namespace ZV {

bool TraceSite::IsEnabled()
{
    // Read before the level, so that a change in between leaves an old count in the stored answer
    // and the next call asks again.
    const uint64_t changeCount = moxcore::debug::TraceChangeCount();
    uint64_t answer = mAnswer.load(std::memory_order_relaxed);
    if (answer >> 1 != changeCount) {
        // Count 5 with tracing on is stored as 5 << 1 | 1 = 11. One word holds both, so relaxed
        // order is enough.
        answer = changeCount << 1 | (moxcore::debug::TraceEnabled(mCategory, mLevel) ? 1 : 0);
        mAnswer.store(answer, std::memory_order_relaxed);
    }
    return (answer & 1) != 0;
}

void TraceSite::Write(const std::string& message) const
{
    moxcore::debug::Trace("<" + std::to_string(moxcore::threads::GetCurrentThreadID()) + "> <" + mCategory + "> <" +
                          std::to_string(mLevel) + "> " + message + "\r\n");
}

ScopedTraceTimer::ScopedTraceTimer(const char* category, int level, const char* label)
    : mSite(category, level), mLabel(label)
{
    if (mSite.IsEnabled()) {
        mSite.Write(std::string("Begin - ") + mLabel);
        mTimer.Start();
    }
}

ScopedTraceTimer::~ScopedTraceTimer()
{
    // An end is never written without its beginning, even if tracing was switched on midway.
    if (!mTimer.IsRunning() || !mSite.IsEnabled())
        return;
    double whole = 0;
    // 3725.5 seconds split into 3725 and 500000, which print as 01:02:05.500000.
    const auto microseconds = static_cast<int>(std::modf(mTimer.ElapsedSeconds(), &whole) * 1e6);
    const auto seconds = static_cast<int>(whole);
    char elapsed[48];
    std::snprintf(elapsed, sizeof(elapsed), "%02d:%02d:%02d.%06d", seconds / 3600, seconds / 60 % 60, seconds % 60,
                  microseconds);
    mSite.Write(std::string("End - ") + mLabel + " [" + elapsed + " elapsed]");
}

void RaiseAssertion(std::atomic<bool>& ignore, const char* condition, std::string message, const char* file, int line,
                    const char* function)
{
    if (!message.empty())
        message += "\r\n";
    if (moxcore::debug::BreakAfterAssertDialog(ignore, condition, message, file, line, function, true) &&
        moxcore::debug::IsDebuggerAttached())
        moxcore::debug::BreakIntoDebugger();
}

} // namespace ZV
