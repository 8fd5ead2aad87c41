#pragma once

#include "Support/PixelFormats.h"
#include "Zuraver/Types.h"

namespace ZV {

/// Takes out the detail that a picture could not hold once shrunk by these scales, with a Lanczos-2 filter whose radius
/// stops at 63 pixels. The result is premultiplied, and in linear light. The rules of all buffer operations hold; the
/// same buffer twice, or a scale that is not finite and above 0, gives kResult_Failure.
Result LowPassFilter(const DevicePtr& device, const void* source, void* destination, int rowBytes, PixelFormat format,
                     int width, int height, float scaleX, float scaleY);

} // namespace ZV
