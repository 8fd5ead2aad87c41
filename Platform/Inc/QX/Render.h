#pragma once

// The CPU renderer. Every function is thread-safe and, unless it says otherwise, writes nothing when it fails.
// Row bytes are those of a format of one plane, and no fewer than a row needs; for 4:2:0 they are ignored, since
// moxmediatypes::GetPlaneLayout fixes them. Rows run the way that their format says.

#include <QX/PixelFormat.h>
#include <moxmediatypes/FieldType.h>
#include <moxmediatypes/RenderQuality.h>

#include <array>
#include <cstddef>

enum QX_Result : int32_t
{
    QX_Result_Success,
    QX_Result_InvalidArgument,
    QX_Result_Unsupported,
    QX_Result_OutOfMemory
};

/// Y, Cb and Cr.
using QX_Planes = std::array<void*, 3>;
using QX_PlaneRowBytes = std::array<int32_t, 3>;

/// Where the planes of a planar 4:2:0 picture lie. With a null buffer the pointers' values are the byte offsets.
ZV_PLATFORM_API QX_Result QX_GetPlanarBuffers(void* buffer, QX_PixelFormat format, int32_t width, int32_t height,
                                              QX_Planes& outPlanes, QX_PlaneRowBytes& outRowBytes);

/// The two ranges may overlap.
ZV_PLATFORM_API QX_Result QX_CopyMemory(void* destination, const void* source, size_t bytes);

/// The fills do nothing for a width or height below 1. Transparent white is black where colour is premultiplied, and
/// white where there is no alpha; an ignored fourth channel gets the alpha all the same.
ZV_PLATFORM_API QX_Result QX_FillWithOpaqueBlack(void* pixels, int32_t rowBytes, int32_t width, int32_t height,
                                                 QX_PixelFormat format);
ZV_PLATFORM_API QX_Result QX_FillWithOpaqueWhite(void* pixels, int32_t rowBytes, int32_t width, int32_t height,
                                                 QX_PixelFormat format);
ZV_PLATFORM_API QX_Result QX_FillWithTransparentBlack(void* pixels, int32_t rowBytes, int32_t width, int32_t height,
                                                      QX_PixelFormat format);
ZV_PLATFORM_API QX_Result QX_FillWithTransparentWhite(void* pixels, int32_t rowBytes, int32_t width, int32_t height,
                                                      QX_PixelFormat format);

/// Makes a progressive picture of half the width and half the height, both rounded down: from the first field of an
/// interlaced source, and from all rows of another. Samples are averaged, or at draft quality picked.
ZV_PLATFORM_API QX_Result QX_QuarterScalePlanar420_8u(const QX_Planes& source, const QX_PlaneRowBytes& sourceRowBytes,
                                                      const QX_Planes& destination,
                                                      const QX_PlaneRowBytes& destinationRowBytes, int32_t sourceWidth,
                                                      int32_t sourceHeight, moxmediatypes::FieldType fieldType,
                                                      moxmediatypes::RenderQuality quality);

/// Copies a picture into another size and format, bit for bit when both stay the same. The two must not overlap.
///
/// Depth, range, subsampling and the order of channels and rows may change, and an opaque alpha may be added. Changes
/// of colour (the matrix, RGB to Y'CbCr, linear light, the meaning of alpha) are a device's work and unsupported here,
/// as is anything but a copy for half floats, and for interlaced 4:2:0 that keeps its height.
///
/// The filter is bilinear, widened when it reduces, and weights straight colour by its alpha; draft quality picks the
/// nearest sample. An interlaced picture whose height changes is made from its first field and comes out progressive,
/// whatever the destination's field type. Without memory the destination may be left partly written.
ZV_PLATFORM_API QX_Result QX_ScaleConvert(const void* source, int32_t sourceRowBytes, int32_t sourceWidth,
                                          int32_t sourceHeight, QX_PixelFormat sourceFormat,
                                          moxmediatypes::FieldType sourceFieldType, void* destination,
                                          int32_t destinationRowBytes, int32_t destinationWidth,
                                          int32_t destinationHeight, QX_PixelFormat destinationFormat,
                                          moxmediatypes::FieldType destinationFieldType,
                                          moxmediatypes::RenderQuality quality);
