/*
 * Sends failed assertions and caught exceptions to one handler for the whole process, or to
 * standard error if none is set. The handler's response decides whether the caller is told to
 * break. ReportException takes the same route with the exception's text as its message.
 */
#include <moxcore/Assert.h>

#include "moxcore/HostCallback.h"

#include <moxcore/ExceptionGuard.h>
#include <moxcore/Immortal.h>

#include <cstdio>
#include <sstream>

namespace moxcore {

namespace {

HostCallback<debug::AssertHandler>& GetHandler()
{
    static utility::Immortal<HostCallback<debug::AssertHandler>> handler;
    return *handler;
}

debug::AssertResponse WriteToStandardError(const debug::Assertion& assertion)
{
    // Drops trailing line breaks. If there is nothing else, the search gives npos, adding 1 wraps
    // to 0, and the message is empty.
    const auto message = assertion.mMessage.substr(0, assertion.mMessage.find_last_not_of("\r\n") + 1);
    std::ostringstream text;
    text << assertion.mFile << ':' << assertion.mLine << ": " << assertion.mFunction << ": assertion '"
         << assertion.mCondition << "' failed" << (message.empty() ? "" : ": ") << message << '\n';
    std::fputs(text.str().c_str(), stderr);
    return debug::AssertResponse::kBreak;
}

} // namespace

debug::AssertHandler debug::SetAssertHandler(AssertHandler handler)
{
    return GetHandler().Exchange(std::move(handler));
}

bool debug::BreakAfterAssertDialog(std::atomic<bool>& ignore, std::string_view condition, std::string_view message,
                                   std::string_view file, int line, std::string_view function, bool canIgnore) noexcept
{
    auto response = AssertResponse::kContinue;
    GetHandler().Use([&](const AssertHandler* handler) {
        // Read just before reporting, so an answer given to another thread in the meantime still
        // counts. The response then stays kContinue.
        if (ignore)
            return;
        const Assertion assertion{condition, message, file, line, function};
        response = handler ? (*handler)(assertion) : WriteToStandardError(assertion);
        // Without canIgnore the answer just continues this once.
        if (canIgnore && response == AssertResponse::kIgnoreFromNowOn)
            ignore = true;
    });
    return response == AssertResponse::kBreak;
}

void utility::exceptions::ReportException(const std::exception_ptr& thrown, const char* file, int line,
                                          const char* function) noexcept
{
    // The pointer keeps the exception, and with it the text, alive.
    const char* text = "An exception of an unknown type was thrown.";
    try {
        // Throwing it again is how the type behind the pointer can be told apart.
        std::rethrow_exception(thrown);
    } catch (const std::exception& exception) {
        text = exception.what();
    } catch (...) {
    }

    // Local and false, so no exception is skipped because of an earlier answer. The returned wish
    // to break is dropped.
    std::atomic<bool> ignore = false;
    debug::BreakAfterAssertDialog(ignore, "no exception", text, file, line, function, false);
}

} // namespace moxcore
