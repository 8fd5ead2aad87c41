#pragma once

#include "Drivers/NVENC.h"

namespace ZV {

/// Whether an open encoder offers all that a Session sets up. What it lacks is reported.
bool ValidateCapabilities(const NVENCDriver& driver, void* encoder);

/// The smallest width or height that an open encoder codes. A driver that does not say gets one macroblock.
uint32_t GetMinimumSide(const NVENCDriver& driver, void* encoder, NV_ENC_CAPS capability);

} // namespace ZV
