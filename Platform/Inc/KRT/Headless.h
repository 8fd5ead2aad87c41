#pragma once

#include <moxcore/Export.h>

namespace KRT {

/// Whether the host runs without a user interface; false until it says so. Safe from any thread.
ZV_PLATFORM_API bool GetIsHeadless();
ZV_PLATFORM_API void SetIsHeadless(bool isHeadless);

} // namespace KRT
