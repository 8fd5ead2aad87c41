// Blurs whose cost does not depend on their radius. Zuraver.h gives the rules of all buffer operations.
//
// A sigma is the standard deviation of the Gaussian, in pixels. One that is not above 0 leaves its direction
// unfiltered. One that is too large for single precision, which happens for many values from 4215 on, gives
// kResult_Failure, and nothing is enqueued.
#pragma once

#include "Zuraver/PixelFormats.h"
#include "Zuraver/Types.h"

#include <QX/Types.h>

namespace ZV {

/// Centres the source on the destination, which crops it or surrounds it with transparent black, and blurs that. An odd
/// margin is wider on the right and at the bottom. The picture fades out toward the destination's border, unless
/// `repeatEdgePixels` continues each line with the pixel at its end.
///
/// Colours are weighted by their alpha, and with `linearize` mixed in linear light. When no direction is filtered the
/// pixels are copied as they are. Source and destination may be the same buffer, but may not overlap otherwise. An
/// empty source leaves the destination alone.
ZV_API Result GaussianBlur(const DevicePtr& device, const void* source, int sourceRowBytes, int sourceWidth,
                           int sourceHeight, void* destination, int destinationRowBytes, int destinationWidth,
                           int destinationHeight, moxmediatypes::PixelFormat format, float sigmaX, float sigmaY,
                           bool repeatEdgePixels, QX_BlurDirection direction, bool linearize);

/// Blurs a matte: one value for each pixel, of the type that a component of `format` has. Values are clamped to [0, 1].
/// Beyond the border lies 0; `holdEdge` keeps the border near its own value instead.
///
/// The result replaces the buffer's contents, or goes to `destination`, which has the same pitch and size.
ZV_API Result SingleChannelBlur(const DevicePtr& device, void* buffer, int rowBytes, moxmediatypes::PixelFormat format,
                                int width, int height, float sigmaX, float sigmaY, bool holdEdge,
                                void* destination = nullptr);

} // namespace ZV
