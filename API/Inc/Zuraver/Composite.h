// Combining pictures of one size and format. Zuraver.h gives the rules of all buffer operations, and Docs/Operations.md
// describes the looks. In each of these the destination may be one of the sources.
#pragma once

#include "Zuraver/PixelFormats.h"
#include "Zuraver/Types.h"

#include <QX/Types.h>

namespace ZV {

/// Lays `upper`, its alpha times `opacity`, over `lower`. `linearComposite` mixes in linear light, in the normal mode
/// only. `preserveAlpha` gives the result the upper picture's own alpha. An opacity below 0 counts as 0, and one above
/// 1 as 1. The normal mode with an opacity of 0 or less copies `lower`, whatever the flags say. kResult_Unsupported for
/// an unknown mode, or a device without the kernel.
ZV_API Result Composite(const DevicePtr& device, const void* upper, int upperRowBytes, const void* lower,
                        int lowerRowBytes, void* destination, int destinationRowBytes,
                        moxmediatypes::PixelFormat format, int width, int height, float opacity, QX_BlendMode blendMode,
                        bool linearComposite, bool preserveAlpha);

/// Mixes two pictures, each colour counting by its alpha. `dissolve` is the weight of the first: 1 or more copies it,
/// and 0 or less copies the second.
ZV_API Result CrossDissolve(const DevicePtr& device, const void* first, const void* second, void* destination,
                            int firstRowBytes, int secondRowBytes, int destinationRowBytes,
                            moxmediatypes::PixelFormat format, int width, int height, float dissolve,
                            bool processInLinearColor);

/// Adds `count` pictures in linear light, the alpha of each times its weight. The weights are not normalised, and null
/// sources are left out. Every picture starts `offset` bytes, rounded down to a multiple of 16, into its buffer. A
/// count below 1 does nothing; one above ten borrows a picture in floats from the device's pool.
ZV_API Result Accumulate(const DevicePtr& device, const void** sources, const float* weights, int count,
                         void* destination, int rowBytes, int offset, moxmediatypes::PixelFormat format, int width,
                         int height);

} // namespace ZV
