// Trace and assertion sites. In both, `message` is a chain of << operands, evaluated only when it is shown.
#pragma once

#include <moxcore/ExceptionGuard.h>
#include <moxcore/Timer.h>

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>

namespace ZV {

/// One place that traces. It asks whether it is enabled only when the trace settings have changed.
class TraceSite
{
public:
    constexpr TraceSite(const char* category, int level) : mCategory(category), mLevel(level) {}

    bool IsEnabled();
    void Write(const std::string& message) const;

private:
    const char* mCategory;
    int mLevel;
    /// The change count that the answer holds for, above the answer in bit 0.
    std::atomic<uint64_t> mAnswer = 0;
};

/// Traces the beginning and the end of a scope, with the time between them.
class ScopedTraceTimer
{
public:
    ScopedTraceTimer(const char* category, int level, const char* label);
    ScopedTraceTimer(const ScopedTraceTimer&) = delete;
    ScopedTraceTimer& operator=(const ScopedTraceTimer&) = delete;
    ~ScopedTraceTimer();

private:
    TraceSite mSite;
    const char* mLabel;
    moxcore::utility::Timer mTimer; ///< Runs only if the beginning was traced.
};

void RaiseAssertion(std::atomic<bool>& ignore, const char* condition, std::string message, const char* file, int line,
                    const char* function);

} // namespace ZV

#define ZV_TRACE(category, level, message)                                                                             \
    do {                                                                                                               \
        static ::ZV::TraceSite traceSite(category, level);                                                             \
        if (traceSite.IsEnabled()) {                                                                                   \
            std::ostringstream traceText;                                                                              \
            traceText << message;                                                                                      \
            traceSite.Write(traceText.str());                                                                          \
        }                                                                                                              \
    } while (false)

/// Reports a broken expectation in the name of the operation `function`, and goes on.
#define ZV_ASSERT(condition, function, message)                                                                        \
    do {                                                                                                               \
        static std::atomic<bool> ignoreAssertion;                                                                      \
        if (!(condition) && !ignoreAssertion) {                                                                        \
            std::ostringstream assertionText;                                                                          \
            assertionText << message;                                                                                  \
            ::ZV::RaiseAssertion(ignoreAssertion, #condition, assertionText.str(), __FILE__, __LINE__, function);      \
        }                                                                                                              \
    } while (false)

/// Calls `work`, which runs a host's code where no exception may pass. One that it throws is reported as an assertion.
#define ZV_CALL_GUARDED(function, ...)                                                                                 \
    ::moxcore::utility::exceptions::CallGuarded(__VA_ARGS__, __FILE__, __LINE__, function)
