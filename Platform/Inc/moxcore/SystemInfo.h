#pragma once

#include <moxcore/Export.h>

#include <cstdint>

namespace moxcore::utility {

/// In bytes.
ZV_PLATFORM_API uint64_t TotalPhysicalMemory();

/// False only on an older Windows. Callers ask in order to avoid that system's limits, which Linux does not have.
ZV_PLATFORM_API bool IsRunningWindows8OrAbove();

} // namespace moxcore::utility
