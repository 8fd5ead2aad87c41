#pragma once

#include "Drivers/NVENC.h"

namespace ZV {

/// Whether an open encoder offers all that a Session sets up. What it lacks is reported.
bool ValidateCapabilities(const NVENCDriver& driver, void* encoder);

} // namespace ZV
