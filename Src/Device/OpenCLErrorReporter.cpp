/*
 * Turns the messages of an OpenCL runtime into traces and assertions, limited by counters kept in
 * the device. The runtime may call at any time, so the device is looked up anew for each message
 * by its serial number, and no pointer to it is stored in the context.
 */
#include "Device/OpenCLErrorReporter.h"

#include "Device/DeviceImpl.h"
#include "Device/DeviceList.h"
#include "Support/Diagnostics.h"

namespace ZV {
namespace {

constexpr size_t kMaxMessageBytes = 400;
constexpr uint64_t kMaxTracedMessages = 10;
constexpr uint64_t kMaxAssertedErrors = 3;

// The returned pointer keeps the device alive while its counters are in use.
DevicePtr FindListedDevice(uintptr_t serialNumber)
{
    for (const DevicePtr& device : GetDevices()) {
        if (device->GetImpl().mSerialNumber == serialNumber)
            return device;
    }
    return {};
}

} // namespace

void OpenCLErrorReporter::Report(const char* errorText, const void*, size_t, void* userData)
{
    const std::string_view text = std::string_view(errorText ? errorText : "").substr(0, kMaxMessageBytes);
    const bool isWarning = text.starts_with("OpenCL Build Warning");
    const DevicePtr device = FindListedDevice(reinterpret_cast<uintptr_t>(userData));
    DeviceImpl* impl = device ? &device->GetImpl() : nullptr;
    // The count before this message, kept apart for warnings and errors. Without a device it is 0,
    // so such a message is always traced.
    const uint64_t earlierMessages = impl ? (isWarning ? impl->mWarningCount : impl->mErrorCount)++ : 0;

    if (earlierMessages < kMaxTracedMessages)
        ZV_TRACE("Zuraver", 1, text);
    else if (earlierMessages == kMaxTracedMessages)
        ZV_TRACE("Zuraver", 1,
                 "OpenCL - too many messages. Terminating log of " << (isWarning ? "warnings." : "errors."));

    // The assertion fails only when this is false: for an error of a listed device that has
    // assertions switched on and has had fewer than three errors before.
    const bool openCLErrorAssertion =
        isWarning || !impl || !impl->mOpenCLErrorAssertions || earlierMessages >= kMaxAssertedErrors;
    ZV_ASSERT(openCLErrorAssertion, "ZV::OpenCLErrorReporter::Report", text);
}

} // namespace ZV
