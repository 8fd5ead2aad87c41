#pragma once

#include <moxcore/Export.h>

#include <exception>
#include <type_traits>

namespace moxcore::utility::exceptions {

/// Reports an exception, with its text, as an assertion at the given place. It has to be handed over: on Windows each
/// DLL knows only the exceptions that it has caught itself.
ZV_PLATFORM_API void ReportException(const std::exception_ptr& thrown, const char* file, int line,
                                     const char* function) noexcept;

/// Returns what `work` returns. When it throws, reports that and returns a value-initialised result (null, 0, false).
/// Only C++ exceptions are caught: after a hardware fault inside a driver nothing could be trusted to go on.
template <typename Work>
std::invoke_result_t<Work&> CallGuarded(Work&& work, const char* file, int line, const char* function)
{
    try {
        return work();
    } catch (...) {
        ReportException(std::current_exception(), file, line, function);
        return std::invoke_result_t<Work&>();
    }
}

} // namespace moxcore::utility::exceptions
