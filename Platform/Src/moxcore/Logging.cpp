/*
 * Passes log messages to the one sink that the host has set, and drops them while there is none.
 */
#include <moxcore/Logging.h>

#include "moxcore/HostCallback.h"

#include <moxcore/Immortal.h>

namespace moxcore::logging {

namespace {

HostCallback<LogSink>& GetSink()
{
    static utility::Immortal<HostCallback<LogSink>> sink;
    return *sink;
}

} // namespace

LogSink SetLogSink(LogSink sink)
{
    return GetSink().Exchange(std::move(sink));
}

bool LoggingIsEnabled()
{
    // Reads an atomic flag without the sink's lock, so asking does not wait for a running sink.
    return GetSink().IsSet();
}

void Log(const boost::shared_ptr<const LogMessage>& message) noexcept
{
    GetSink().Use([&message](const LogSink* sink) {
        if (sink && message)
            (*sink)(message);
    });
}

} // namespace moxcore::logging
