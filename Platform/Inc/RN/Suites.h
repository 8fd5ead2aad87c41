// The tables of functions that a host offers its plug-ins, and the meaning of the values that pass through them.
// Everything here is safe from any thread.
#pragma once

#include <RN/SDKTypes.h>
#include <moxmediatypes/FieldType.h>
#include <moxmediatypes/PixelFormat.h>

namespace RN {

/// `table` stays valid until it is unregistered. False, with nothing changed, when that version of the suite is taken.
ZV_PLATFORM_API bool RegisterSuite(const char* name, int32_t version, const void* table);
ZV_PLATFORM_API void UnregisterSuite(const char* name, int32_t version);

/// Null when there is no such suite.
ZV_PLATFORM_API const void* FindSuite(const char* name, int32_t version);

/// kPixelFormat_Invalid for a name that is neither the host's nor registered.
ZV_PLATFORM_API moxmediatypes::PixelFormat SDKToBEPixelFormat(VtPixelFormat format);

/// kFieldType_Unspecified for an unknown value.
ZV_PLATFORM_API moxmediatypes::FieldType SDKToBEFieldType(VtFieldType fieldType);

} // namespace RN
