// What every entry of a suite does around its own work.
#pragma once

#include "Zuraver/Device.h"
#include "Zuraver/Suites.h"

#include <limits>
#include <type_traits>

namespace ZV {

constexpr DaderoResult ToSuiteResult(Result result)
{
    if (!Failed(result))
        return kDaderoResult_Success;
    return result == kResult_OutOfMemory ? kDaderoResult_OutOfMemory : kDaderoResult_Failure;
}

/// The suites take sizes unsigned, where a plug-in's negative number would turn into a huge one.
template <typename... Unsigned>
constexpr bool AreInSignedRange(Unsigned... values)
{
    return ((values <= static_cast<Unsigned>(std::numeric_limits<std::make_signed_t<Unsigned>>::max())) && ...);
}

/// A plug-in may be written in C, so no exception goes further.
template <typename Body>
DaderoResult Entry(bool hasValidArguments, Body body) noexcept
{
    try {
        return hasValidArguments ? body() : kDaderoResult_BadArgument;
    } catch (...) {
        return kDaderoResult_Exception;
    }
}

/// `body` gets the device, which may have no context.
template <typename Body>
DaderoResult EntryForListedDevice(uint32_t index, bool hasValidArguments, Body body) noexcept
{
    return Entry(hasValidArguments, [&] {
        const DevicePtr device = GetDevice(index);
        return device ? body(device) : kDaderoResult_BadArgument;
    });
}

/// `body` gets a device that has a context, under its exclusive access.
template <typename Body>
DaderoResult EntryOnDevice(uint32_t index, bool hasValidArguments, Body body) noexcept
{
    return EntryForListedDevice(index, hasValidArguments, [&](const DevicePtr& device) {
        const ExclusiveAccess access(*device);
        return device->HasContext() ? body(device) : kDaderoResult_Failure;
    });
}

} // namespace ZV
