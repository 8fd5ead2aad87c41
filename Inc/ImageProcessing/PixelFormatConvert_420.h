// What planar 4:2:0 and NV12 have in common: where chroma lies, and the way from three samples to a hub pixel.
// Positions are texture coordinates, in which sample n spans [n, n + 1).
#pragma once

#include "PixelFormatConvert_Common.h"
#include "Zuraver/KernelSupport/Texture.h"

ZV_INLINE bool IsFieldCoded(ConversionPixelFormat format)
{
    return (format & (kCompressedFormat_MPEG2_FieldCoded | kCompressedFormat_MPEG4_FieldCoded)) != 0;
}

/// MPEG-2 has chroma on the even columns, and MPEG-4 between two. The result is never left of the first sample's
/// centre, since a texture may have other data there.
ZV_INLINE float ChromaX(int x, ConversionPixelFormat format)
{
    const bool isCosited = (format & (kCompressedFormat_MPEG2_FieldCoded | kCompressedFormat_MPEG2_FrameCoded)) != 0;
    return fmax(0.5f * x + (isCosited ? 0.5f : 0.25f), 0.5f);
}

/// Chroma lies between two lines of the frame. For a field-coded format the result counts the rows of the line's own
/// field, where that is a quarter of the way from one line to the next in the upper field, and three in the lower.
ZV_INLINE float ChromaY(int y, ConversionPixelFormat format)
{
    if (!IsFieldCoded(format))
        return 0.5f * y + 0.25f;
    return 0.25f * y + ((y & 1) == 0 ? 0.375f : -0.125f);
}

/// The samples are as a texture gives them, from 0 to 1.
ZV_INLINE float4 SamplesToHub(float luma, float cb, float cr, ConversionPixelFormat format)
{
    return ConvertPixel_444_To_444(make_float4(cr, cb, luma, 0.0f) * MaxDepthValue(format), format,
                                   kPixelFormat_BGRA_4444_32f);
}
