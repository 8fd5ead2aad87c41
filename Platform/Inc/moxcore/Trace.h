// Lines of diagnostic text by category and level. Everything here is safe from any thread.
#pragma once

#include <moxcore/Export.h>

#include <boost/function.hpp>

#include <cstdint>
#include <string_view>

namespace moxcore::debug {

/// Higher levels say more. A category that was given no level shows level 0, which is for failures.
inline constexpr int kDefaultTraceLevel = 0;
inline constexpr int kTraceOff = -1;

/// Enables the levels up to and including `level`.
ZV_PLATFORM_API void SetTraceLevel(std::string_view category, int level);

/// Puts every category back to kDefaultTraceLevel.
ZV_PLATFORM_API void ResetTraceLevels();

ZV_PLATFORM_API bool TraceEnabled(std::string_view category, int level);

/// Starts at 1 and grows with every change of the levels. It costs one atomic load, so a site can keep the answer of
/// TraceEnabled for as long as the count, read before asking, stays the same.
ZV_PLATFORM_API uint32_t TraceChangeCount();

/// Hands the text, as it stands, to the sink.
ZV_PLATFORM_API void Trace(std::string_view text) noexcept;

/// Called on the tracing thread, by one thread at a time. What it throws is dropped.
using TraceSink = boost::function<void(std::string_view text)>;

/// An empty sink stands for the default, standard error. Returns the previous one, which no other thread is still in.
ZV_PLATFORM_API TraceSink SetTraceSink(TraceSink sink);

} // namespace moxcore::debug
