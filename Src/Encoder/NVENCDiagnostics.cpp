/*
 * Sends one failure report to two places, the log as a record with typed key values and the trace
 * as a single line of text. ReportNvencFailure checks each of them separately, so either can be on
 * without the other, and builds only what is wanted.
 */
#include "Encoder/NVENCDiagnostics.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <moxcore/Logging.h>
#include <moxcore/Threads.h>

namespace ZV {
namespace {

void PostRecord(const ReportSite& site, const char* function, const char* message,
                std::initializer_list<ReportValue> values)
{
    const auto record = boost::make_shared<moxcore::logging::LogMessage>();
    record->mLevel = kNVENCReportLevel;
    record->mCategory = site.mCategory;
    record->mMessage = message;
    record->mThreadID = moxcore::threads::GetCurrentThreadID();
    record->mFile = site.mFile;
    record->mLine = site.mLine;
    record->mFunction = function;
    // The generic lambda receives the number as int64_t or uint64_t, so its signedness reaches the
    // record.
    for (const ReportValue& value : values)
        std::visit([&](auto number) { record->mKeyValues.emplace_back(value.mKey, number); }, value.mValue);
    moxcore::logging::Log(record);
}

std::string TraceText(std::string text, std::initializer_list<ReportValue> values)
{
    // A format of 7 turns "Unsupported pixel format" into "Unsupported pixel format, format: 7".
    for (const ReportValue& value : values) {
        text.append(", ").append(value.mKey).append(": ");
        text += std::visit([](auto number) { return std::to_string(number); }, value.mValue);
    }
    return text;
}

/// Each report goes out on its own, so that a lack of memory for one leaves the other.
template <typename Report>
void ReportApart(Report report) noexcept
{
    // Only a lack of memory is swallowed. Any other exception would leave a noexcept function and
    // end the process.
    try {
        report();
    } catch (const std::bad_alloc&) {
        // The caller still returns its code.
    }
}

} // namespace

void ReportNvencFailure(ReportSite& site, const char* function, const char* message,
                        std::initializer_list<ReportValue> values) noexcept
{
    if (moxcore::logging::LoggingIsEnabled())
        ReportApart([&] { PostRecord(site, function, message, values); });
    if (site.mTrace.IsEnabled())
        ReportApart([&] { site.mTrace.Write(TraceText(message, values)); });
}

} // namespace ZV
