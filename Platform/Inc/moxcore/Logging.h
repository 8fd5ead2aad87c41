// Structured records for the host's log. Everything here is safe from any thread.
#pragma once

#include <moxcore/Export.h>

#include <boost/any.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace moxcore::logging {

struct LogMessage
{
    int mLevel = 0;
    std::string mCategory;
    std::string mMessage;
    std::vector<std::pair<std::string, boost::any>> mKeyValues;
    uint32_t mThreadID = 0;
    std::string mFile;
    int mLine = 0;
    std::string mFunction;
};

/// Called on the logging thread, by one thread at a time. What it throws is dropped. It may keep a record, but not
/// beyond the unloading of the library that made it.
using LogSink = boost::function<void(const boost::shared_ptr<const LogMessage>&)>;

/// Returns the previous sink, which no other thread is still in. There is none at first.
ZV_PLATFORM_API LogSink SetLogSink(LogSink sink);

/// Whether there is a sink, so that building a record is worth the while.
ZV_PLATFORM_API bool LoggingIsEnabled();

ZV_PLATFORM_API void Log(const boost::shared_ptr<const LogMessage>& message) noexcept;

} // namespace moxcore::logging
