/*
 * Keeps a trace level for each category and writes trace text to the host's sink, or to stderr
 * without one. Levels and sink have separate locks, so a slow sink does not hold up TraceEnabled.
 * The change count lets callers notice that an earlier answer may be out of date.
 */
#include <moxcore/Trace.h>

#include "moxcore/HostCallback.h"

#include <moxcore/Immortal.h>

#include <cstdio>
#include <map>
#include <string>

namespace moxcore::debug {

namespace {

struct Tracing
{
    std::mutex mLevelsMutex;
    std::map<std::string, int, std::less<>> mLevels;
    HostCallback<TraceSink> mSink;
};

Tracing& GetTracing()
{
    static utility::Immortal<Tracing> tracing;
    return *tracing;
}

std::atomic<uint32_t> gChangeCount = 1;

} // namespace

void SetTraceLevel(std::string_view category, int level)
{
    Tracing& tracing = GetTracing();
    const std::lock_guard lock(tracing.mLevelsMutex);
    tracing.mLevels.insert_or_assign(std::string(category), level);
    // Raised after the map has changed, so whoever sees the new count and then calls TraceEnabled
    // gets the new level.
    ++gChangeCount;
}

void ResetTraceLevels()
{
    Tracing& tracing = GetTracing();
    const std::lock_guard lock(tracing.mLevelsMutex);
    tracing.mLevels.clear();
    ++gChangeCount;
}

bool TraceEnabled(std::string_view category, int level)
{
    Tracing& tracing = GetTracing();
    const std::lock_guard lock(tracing.mLevelsMutex);
    const auto entry = tracing.mLevels.find(category);
    // In a category set to 3, levels up to 3 are enabled and 4 is not.
    return level <= (entry == tracing.mLevels.end() ? kDefaultTraceLevel : entry->second);
}

uint32_t TraceChangeCount()
{
    return gChangeCount;
}

void Trace(std::string_view text) noexcept
{
    GetTracing().mSink.Use([text](const TraceSink* sink) {
        if (sink) {
            (*sink)(text);
        } else if (!text.empty()) {
            std::fwrite(text.data(), 1, text.size(), stderr);
        }
    });
}

TraceSink SetTraceSink(TraceSink sink)
{
    return GetTracing().mSink.Exchange(std::move(sink));
}

} // namespace moxcore::debug
