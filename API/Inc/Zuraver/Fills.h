// Filling a rectangle of a device buffer with one colour. Zuraver.h gives the rules of all buffer operations.
#pragma once

#include "Zuraver/PixelFormats.h"
#include "Zuraver/Types.h"

namespace ZV {

/// Stores `color` as it is, neither clamped nor premultiplied; half floats are rounded toward zero. The rectangle is
/// not clipped: the caller keeps y + height inside the buffer.
ZV_API Result FillWithColor(const DevicePtr& device, const void* buffer, int rowBytes,
                            moxmediatypes::PixelFormat format, int x, int y, int width, int height, float4 color);

ZV_API Result FillWithOpaqueBlack(const DevicePtr& device, const void* buffer, int rowBytes,
                                  moxmediatypes::PixelFormat format, int x, int y, int width, int height);
ZV_API Result FillWithOpaqueWhite(const DevicePtr& device, const void* buffer, int rowBytes,
                                  moxmediatypes::PixelFormat format, int x, int y, int width, int height);
ZV_API Result FillWithTransparentBlack(const DevicePtr& device, const void* buffer, int rowBytes,
                                       moxmediatypes::PixelFormat format, int x, int y, int width, int height);
ZV_API Result FillWithTransparentWhite(const DevicePtr& device, const void* buffer, int rowBytes,
                                       moxmediatypes::PixelFormat format, int x, int y, int width, int height);

} // namespace ZV
