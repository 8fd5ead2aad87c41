#pragma once

#include <cstdint>

/// The plug-in SDK's four-character code for a pixel format.
using VtPixelFormat = uint32_t;
