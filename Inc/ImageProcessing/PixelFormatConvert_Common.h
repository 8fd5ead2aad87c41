// The arithmetic that turns a pixel of one format into a pixel of another. A pixel comes and goes as four floats in
// memory order and in its format's own scale. In between it is (A, R, G, B) or (A, Y, Cb, Cr): the inner order.
#pragma once

#include "PixelFormatConvert_Formats.h"
#include "PixelFormatConvert_Types.h"
#include "Zuraver/KernelSupport/ColorSpaceConvert.h"
#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/PixelUtils.h"

#define ZV_DESCRIPTOR(format, descriptor) kPixelFormat_##format = (descriptor),
#define ZV_DESCRIPTORS(formats)                                                                                        \
    enum                                                                                                               \
    {                                                                                                                  \
        formats(ZV_DESCRIPTOR)                                                                                         \
    }
ZV_DESCRIPTORS(ZV_HUB_FORMAT);
ZV_DESCRIPTORS(ZV_444_RGB_FORMATS);
ZV_DESCRIPTORS(ZV_444_YUV_FORMATS);
ZV_DESCRIPTORS(ZV_422_INTEGER_FORMATS);
ZV_DESCRIPTORS(ZV_422_FLOAT_FORMATS);
ZV_DESCRIPTORS(ZV_420_FORMATS);
#undef ZV_DESCRIPTORS
#undef ZV_DESCRIPTOR

/// What the kernels between two packed formats take.
#define ZV_PACKED_PARAMETERS                                                                                           \
    (const __global void*, inSrc), (__global void*, outDest), (int, inSrcPitch),                                       \
        (DevicePixelFormat, inSrcDeviceFormat), (int, inDestPitch), (DevicePixelFormat, inDestDeviceFormat),           \
        (int, inWidth), (int, inHeight)

/// In 8-bit codes, for Y, Cb and Cr.
ZV_INLINE float YCbCrOffset(int index, ConversionPixelFormat format)
{
    return GetColorRange(format) == kColorRange_Limited ? kYCbCrOffset[index] : kYCbCrFullRangeOffset[index];
}

ZV_INLINE float4 AYCbCrOffset(ConversionPixelFormat format)
{
    return make_float4(0.0f, YCbCrOffset(0, format), YCbCrOffset(1, format), YCbCrOffset(2, format)) *
           DepthScaleValue(kChannelBitDepth_8, format);
}

/// Like the next, leaves a pixel alone whose format has no offsets.
ZV_INLINE float4 AddAYCbCrOffset(float4 pixel, ConversionPixelFormat format)
{
    return IsYCbCr(format) ? pixel + AYCbCrOffset(format) : pixel;
}

ZV_INLINE float4 SubtractAYCbCrOffset(float4 pixel, ConversionPixelFormat format)
{
    return IsYCbCr(format) ? pixel - AYCbCrOffset(format) : pixel;
}

/// Between memory order and the inner order, either way.
ZV_INLINE float4 Reorder(float4 pixel, ConversionPixelFormat format)
{
    return GetEndian(format) == kEndian_Little ? SwapComponentOrder(pixel) : pixel;
}

ZV_INLINE float4 WithInnerAlpha(float4 pixel, float alpha)
{
    pixel.x = alpha;
    return pixel;
}

/// One side is float RGB and the other YUV, which as a destination has limited range.
ZV_INLINE __constant float* ColorSpaceConvertMatrix(ConversionPixelFormat from, ConversionPixelFormat to)
{
    if (GetColorSpace(to) == kColorSpace_YUV) {
        const bool is709 = GetColorCoding(to) == kColorCoding_Rec709;
        if (IsFloat(to))
            return is709 ? kRGB32f_To_709YPbPr : kRGB32f_To_601YPbPr;
        return is709 ? kRGB32f_To_709YCbCr : kRGB32f_To_601YCbCr;
    }
    const bool is709 = GetColorCoding(from) == kColorCoding_Rec709;
    if (IsFloat(from))
        return is709 ? k709YPbPr_To_RGB32f : k601YPbPr_To_RGB32f;
    if (GetColorRange(from) == kColorRange_Limited)
        return is709 ? k709YCbCr_To_RGB32f : k601YCbCr_To_RGB32f;
    return is709 ? k709YCbCrFullRange_To_RGB32f : k601YCbCrFullRange_To_RGB32f;
}

/// For a pixel without offsets.
ZV_INLINE float4 ConvertColorAndDepth(float4 pixel, ConversionPixelFormat from, ConversionPixelFormat to)
{
    const float scale = DepthScaleValue(from, to);
    if (GetColorSpace(from) == GetColorSpace(to))
        return pixel * scale;

    // On their integer side the matrices work in 8-bit codes.
    const float color = IsYCbCr(from) ? DepthScaleValue(from, kChannelBitDepth_8)
                        : IsYCbCr(to) ? DepthScaleValue(kChannelBitDepth_8, to)
                                      : 1.0f;
    const float4 converted = ColorSpaceConvert(pixel, ColorSpaceConvertMatrix(from, to));
    return WithInnerAlpha(converted * color, pixel.x * scale);
}

/// For float RGB. Where the destination has no alpha, a straight pixel is laid over black. A premultiplied one that is
/// all but transparent becomes transparent black.
ZV_INLINE float4 ConvertAlpha(float4 pixel, AlphaChannel from, AlphaChannel to)
{
    const float alpha = pixel.x;
    if (from == to)
        return pixel;
    if (from == kAlphaChannel_Straight)
        return WithInnerAlpha(pixel * alpha, to == kAlphaChannel_Premultiplied ? alpha : 1.0f);
    if (from != kAlphaChannel_Premultiplied || to != kAlphaChannel_Straight)
        return WithInnerAlpha(pixel, 1.0f);
    if (fIsLessThanOrEqual(alpha, 0.0f))
        return make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    return WithInnerAlpha(pixel * (1.0f / alpha), alpha);
}

/// One of the two formats is the hub. For an integer destination the result is clamped and has a half added, so the
/// writer rounds it by truncating.
ZV_INLINE float4 ConvertPixel_444_To_444(float4 pixel, ConversionPixelFormat from, ConversionPixelFormat to)
{
    pixel = ConvertColorAndDepth(SubtractAYCbCrOffset(Reorder(pixel, from), from), from, kPixelFormat_BGRA_4444_32f);

    // In a linear format it is the light that is multiplied by alpha.
    if (GetColorGamma(to) == kColorGamma_Linear)
        pixel = WithInnerAlpha(Power4(pixel, kDisplayGamma), pixel.x);
    pixel = ConvertAlpha(pixel, GetAlphaChannel(from), GetAlphaChannel(to));
    if (GetColorGamma(from) == kColorGamma_Linear)
        pixel = WithInnerAlpha(Power4(pixel, 1.0f / kDisplayGamma), pixel.x);

    pixel = Reorder(AddAYCbCrOffset(ConvertColorAndDepth(pixel, kPixelFormat_BGRA_4444_32f, to), to), to);
    return IsFloat(to) ? pixel : clamp(pixel + 0.5f, 0.0f, MaxDepthValue(to));
}

#define kTenBits 0x3FFu

/// Element (x, y) of a packed picture: a 4:4:4 pixel, or a pair of UYVY or YUYV.
ZV_INLINE float4 ReadPixelFormat_444(const __global void* source, int pitch, ConversionPixelFormat format,
                                     DevicePixelFormat deviceFormat, int x, int y)
{
    const int index = PixelIndex(pitch, x, y);
    switch (GetChannelBitDepth(format)) {
    case kChannelBitDepth_8:
        return convert_float4(((const __global uchar4*)source)[index]);
    case kChannelBitDepth_10: {
        const uint word = ((const __global uint*)source)[index];
        return convert_float4(as_int4(make_uint4(word >> 2, word >> 12, word >> 22, kTenBits) & kTenBits));
    }
    case kChannelBitDepth_15:
        return convert_float4(((const __global ushort4*)source)[index]);
    default:
        return ReadPixelIndex((const __global float4*)source, deviceFormat, index);
    }
}

/// Integers are truncated, and must be in range.
ZV_INLINE void WritePixelFormat_444(float4 pixel, __global void* destination, int pitch, ConversionPixelFormat format,
                                    DevicePixelFormat deviceFormat, int x, int y)
{
    const int index = PixelIndex(pitch, x, y);
    switch (GetChannelBitDepth(format)) {
    case kChannelBitDepth_8:
        ((__global uchar4*)destination)[index] = convert_uchar4(convert_int4(pixel));
        break;
    case kChannelBitDepth_10: {
        const uint4 codes = as_uint4(convert_int4(pixel));
        ((__global uint*)destination)[index] = codes.x << 2 | codes.y << 12 | codes.z << 22;
        break;
    }
    case kChannelBitDepth_15:
        ((__global ushort4*)destination)[index] = convert_ushort4(convert_int4(pixel));
        break;
    default:
        WritePixelIndex(pixel, (__global float4*)destination, deviceFormat, index);
    }
}
