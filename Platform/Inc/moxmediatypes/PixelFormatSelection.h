#pragma once

#include <moxmediatypes/PixelFormat.h>
#include <moxmediatypes/RenderQuality.h>

namespace moxmediatypes {

/// The format in which pictures of this one are worked on: 8-bit UYVY for DV, otherwise the format itself.
ZV_PLATFORM_API PixelFormat SelectDVDecompressionFormat(PixelFormat format);

/// The four-channel format into which the CPU resamples this one: the format itself if it has four channels,
/// otherwise BGRA or VUYA with the same matrix. That is float for a float source, and from kRenderQuality_Medium on
/// for one that 8 bits of video range cannot hold. kPixelFormat_Invalid unless the format is concrete.
ZV_PLATFORM_API PixelFormat Select4444PixelFormat(PixelFormat format, RenderQuality quality);

} // namespace moxmediatypes
