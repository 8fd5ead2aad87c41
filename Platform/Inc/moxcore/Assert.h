// Reports of broken expectations, after which execution goes on. Everything here is safe from any thread.
#pragma once

#include <moxcore/Export.h>

#include <boost/function.hpp>

#include <atomic>
#include <string_view>

namespace moxcore::debug {

/// The texts are valid during the handler's call only.
struct Assertion
{
    std::string_view mCondition;
    std::string_view mMessage;
    std::string_view mFile;
    int mLine = 0;
    std::string_view mFunction;
};

enum class AssertResponse
{
    kContinue,
    kIgnoreFromNowOn,
    kBreak,
};

/// Called on the asserting thread, by one thread at a time. Throwing counts as kContinue. The thread may hold locks, so
/// a handler that ends the process does it with abort or _Exit: exit would wait for them.
using AssertHandler = boost::function<AssertResponse(const Assertion&)>;

/// An empty handler stands for the default, which writes to standard error and answers kBreak. Returns the previous
/// one, which no other thread is still in.
ZV_PLATFORM_API AssertHandler SetAssertHandler(AssertHandler handler);

/// Reports to the handler unless the site's flag `ignore` is set, and returns whether the handler asks to break. The
/// handler may set the flag when `canIgnore` is true.
ZV_PLATFORM_API bool BreakAfterAssertDialog(std::atomic<bool>& ignore, std::string_view condition,
                                            std::string_view message, std::string_view file, int line,
                                            std::string_view function, bool canIgnore = true) noexcept;

ZV_PLATFORM_API bool IsDebuggerAttached();

/// Ends the process unless a debugger is attached.
ZV_PLATFORM_API void BreakIntoDebugger();

} // namespace moxcore::debug
