// Copies within one device. Zuraver.h gives the rules of all buffer operations.
#pragma once

#include "Zuraver/PixelFormats.h"
#include "Zuraver/Types.h"

namespace ZV {

struct Texture;

/// Copies a picture of any format that has a size per pixel.
ZV_API Result FastDeviceMemcpy2D(const DevicePtr& device, const void* source, int sourceRowBytes, void* destination,
                                 int destinationRowBytes, moxmediatypes::PixelFormat format, int width, int height);

/// As above, for pictures that start further into their buffers. Each offset is in bytes, and is rounded down to a
/// multiple of 16. The two pictures may lie in one buffer, and may overlap.
ZV_API Result FastDeviceMemcpy2DWithOffsets(const DevicePtr& device, const void* source, int sourceRowBytes,
                                            int sourceOffset, void* destination, int destinationRowBytes,
                                            int destinationOffset, moxmediatypes::PixelFormat format, int width,
                                            int height);

/// Copies a rectangle, which is not clipped. The two rectangles may lie in one buffer, and may overlap.
ZV_API Result DeviceCopyRect(const DevicePtr& device, const void* source, int sourceRowBytes, void* destination,
                             int destinationRowBytes, moxmediatypes::PixelFormat format, int sourceX, int sourceY,
                             int destinationX, int destinationY, int width, int height);

/// Copies a picture, `sourceOffset` bytes into its buffer, to an OpenCL image of the format GetCLImageFormat(format).
/// For a planar format the picture is one plane. Takes the formats whose pixels are that image's texels. Fails on CUDA.
ZV_API Result CopyBufferToImage(const DevicePtr& device, const void* source, int sourceOffset, int sourceRowBytes,
                                moxmediatypes::PixelFormat format, void* image, int width, int height,
                                bool swapRedAndBlue, bool premultiply);

/// Always kResult_Unsupported.
ZV_API Result CopyBufferToImage(const DevicePtr& device, const void* source, int sourceOffset, int sourceRowBytes,
                                moxmediatypes::PixelFormat format, Texture& texture, int, int, int);

} // namespace ZV
