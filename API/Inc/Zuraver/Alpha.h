// Operations on the alpha of a picture. Zuraver.h gives the rules of all buffer operations.
#pragma once

#include "Zuraver/PixelFormats.h"
#include "Zuraver/Types.h"

namespace ZV {

/// Multiplies alpha by `gain`, and leaves colour alone. A gain of 0 or less gives transparent black, and one of 1 or
/// more a copy. Works in place.
ZV_API Result AlphaGain(const DevicePtr& device, const void* source, int sourceRowBytes, void* destination,
                        int destinationRowBytes, moxmediatypes::PixelFormat format, int width, int height, float gain);

/// Makes straight a picture that was premultiplied over `matteColor`, whose own alpha is not used. Colour is clamped to
/// [0, 1] before the division. Works in place.
ZV_API Result Unpremultiply(const DevicePtr& device, const void* source, int sourceRowBytes, void* destination,
                            int destinationRowBytes, moxmediatypes::PixelFormat format, int width, int height,
                            const float4& matteColor);

/// Makes a black picture whose alpha is a mask with four samples in each source pixel. Pixels beyond the mask stay as
/// they were. kResult_Unsupported unless both formats are floats or both half floats; kResult_Failure in place.
ZV_API Result CopyPackedAlpha(const DevicePtr& device, const void* source, int sourceRowBytes,
                              moxmediatypes::PixelFormat sourceFormat, int sourceWidth, int sourceHeight,
                              void* destination, int destinationRowBytes, moxmediatypes::PixelFormat destinationFormat,
                              int destinationWidth, int destinationHeight);

/// Makes a black picture with the source's alpha. Pixels beyond the source become transparent. kResult_Unsupported
/// unless both formats are floats or both half floats. Works in place.
ZV_API Result CopyUnpackedAlpha(const DevicePtr& device, const void* source, int sourceRowBytes,
                                moxmediatypes::PixelFormat sourceFormat, int sourceWidth, int sourceHeight,
                                void* destination, int destinationRowBytes,
                                moxmediatypes::PixelFormat destinationFormat, int destinationWidth,
                                int destinationHeight);

} // namespace ZV
