// Zuraver.h gives the rules of all buffer operations.
#pragma once

#include "Zuraver/PixelFormats.h"
#include "Zuraver/Types.h"

#include <boost/optional/optional.hpp>

namespace ZV {

/// Shows what an integer format would keep of a picture. With `clamp` all four components are limited to [0, 1]. They
/// are then rounded to the nearest code of `depth`, if that is 8, 10, 15 or 16 bits. Works in place.
ZV_API Result ReduceBitDepth(const DevicePtr& device, const void* source, int sourceRowBytes, void* destination,
                             int destinationRowBytes, moxmediatypes::PixelFormat format, int width, int height,
                             bool clamp, boost::optional<moxmediatypes::ChannelBitDepth> depth);

} // namespace ZV
