// Between the hub and UYVY, YUYV and v210. A work item makes or reads one element of the 4:2:2 side. A pair is always
// held as (Cb, Y0, Cr, Y1), and a single pixel as (Cr, Cb, Y, A), which is a little-endian format's memory order.
#include "ImageProcessing/PixelFormatConvert_Common.h"

#define kPixelsInV210Group 6

/// One row of the hub's picture, and the 4:2:2 format that its pixels come from or go to.
typedef struct
{
    __global float4* mImage;
    DevicePixelFormat mDeviceFormat;
    int mStart;
    int mWidth;
    ConversionPixelFormat mOtherFormat;
} HubRow;

ZV_INLINE HubRow MakeHubRow(const __global void* image, int pitch, DevicePixelFormat deviceFormat, int width, int y,
                            ConversionPixelFormat otherFormat)
{
    const HubRow row = {(__global float4*)image, deviceFormat, PixelIndex(pitch, 0, y), width,
                        SetConversionValue(otherFormat, kEndian_Little, kEndian_Bitfield)};
    return row;
}

/// Between a pair and its memory order, either way.
ZV_INLINE float4 ReorderPair(float4 pair, ConversionPixelFormat format)
{
    return GetEndian(format) == kEndian_Big ? pair.yxwz : pair;
}

/// Nothing is written beyond the row's end.
ZV_INLINE void DecodePixel(float4 pixel, HubRow row, int column)
{
    if (column < row.mWidth) {
        WritePixelIndex(ConvertPixel_444_To_444(pixel, row.mOtherFormat, kPixelFormat_BGRA_4444_32f), row.mImage,
                        row.mDeviceFormat, row.mStart + column);
    }
}

/// Chroma lies on the even pixel, so the odd one's is halfway to that of the next pair, if the row has one.
ZV_INLINE void DecodePair(float4 pair, float4 next, HubRow row, int column)
{
    float4 odd = column + 2 < row.mWidth ? (pair + next) * 0.5f : pair;
    odd.w = pair.w;
    DecodePixel(pair.zxyy, row, column);
    DecodePixel(odd.zxww, row, column + 1);
}

/// A column outside the row gives the nearest one inside.
ZV_INLINE float4 EncodePixel(HubRow row, int column)
{
    const float4 pixel = ReadPixelIndex(row.mImage, row.mDeviceFormat, row.mStart + clamp(column, 0, row.mWidth - 1));
    return ConvertPixel_444_To_444(pixel, kPixelFormat_BGRA_4444_32f, row.mOtherFormat);
}

/// Filters chroma by 1-2-1 around the even pixel.
ZV_INLINE float4 EncodePair(float4 before, float4 even, float4 odd)
{
    const float4 chroma = (before + 2.0f * even + odd) * 0.25f;
    return make_float4(chroma.y, even.z, chroma.x, odd.z);
}

ZV_INLINE void DecodePacked(const __global void* source, int pitch, ConversionPixelFormat format,
                            DevicePixelFormat deviceFormat, int x, int y, HubRow row)
{
    const int lastPair = (row.mWidth - 1) / 2;
    const float4 pair = ReadPixelFormat_444(source, pitch, format, deviceFormat, x, y);
    const float4 next = ReadPixelFormat_444(source, pitch, format, deviceFormat, min(x + 1, lastPair), y);
    DecodePair(ReorderPair(pair, format), ReorderPair(next, format), row, 2 * x);
}

ZV_INLINE void EncodePacked(HubRow row, __global void* destination, int pitch, ConversionPixelFormat format,
                            DevicePixelFormat deviceFormat, int x, int y)
{
    const float4 pair = EncodePair(EncodePixel(row, 2 * x - 1), EncodePixel(row, 2 * x), EncodePixel(row, 2 * x + 1));
    WritePixelFormat_444(ReorderPair(pair, format), destination, pitch, format, deviceFormat, x, y);
}

// A v210 group is the twelve samples of three pairs, three to a word from the lowest bit up.

ZV_INLINE float4 V210Samples(uint4 words, uint shift)
{
    return convert_float4(as_int4(words >> shift & kTenBits));
}

ZV_INLINE void DecodeV210(const __global uint4* group, int x, HubRow row)
{
    const int column = kPixelsInV210Group * x;
    const float4 low = V210Samples(group[0], 0);
    const float4 middle = V210Samples(group[0], 10);
    const float4 high = V210Samples(group[0], 20);
    const uint4 following = group[column + kPixelsInV210Group < row.mWidth ? 1 : 0];

    const float4 first = make_float4(low.x, middle.x, high.x, low.y);
    const float4 second = make_float4(middle.y, high.y, low.z, middle.z);
    const float4 third = make_float4(high.z, low.w, middle.w, high.w);
    const float4 fourth = make_float4(V210Samples(following, 0).x, 0.0f, V210Samples(following, 20).x, 0.0f);
    DecodePair(first, second, row, column);
    DecodePair(second, third, row, column + 2);
    DecodePair(third, fourth, row, column + 4);
}

ZV_INLINE uint4 EncodeV210(HubRow row, int x)
{
    const int column = kPixelsInV210Group * x;
    const float4 pixel1 = EncodePixel(row, column + 1);
    const float4 pixel3 = EncodePixel(row, column + 3);
    const int4 first = convert_int4(EncodePair(EncodePixel(row, column - 1), EncodePixel(row, column), pixel1));
    const int4 second = convert_int4(EncodePair(pixel1, EncodePixel(row, column + 2), pixel3));
    const int4 third = convert_int4(EncodePair(pixel3, EncodePixel(row, column + 4), EncodePixel(row, column + 5)));

    const uint4 low = make_uint4(first.x, first.w, second.z, third.y);
    const uint4 middle = make_uint4(first.y, second.x, second.w, third.z);
    const uint4 high = make_uint4(first.z, second.y, third.x, third.w);
    return low | middle << 10 | high << 20;
}

ZV_INLINE bool IsV210(ConversionPixelFormat format)
{
    return GetChannelBitDepth(format) == kChannelBitDepth_10;
}

ZV_INLINE bool IsElementInside(uint2 xy, int width, int height, ConversionPixelFormat format)
{
    return (int)xy.x * (IsV210(format) ? kPixelsInV210Group : 2) < width && (int)xy.y < height;
}

#define ZV_422_TO_HUB(format, descriptor)                                                                              \
    ZV_KERNEL(ZV_TO_HUB_KERNEL(format), ZV_PACKED_PARAMETERS, inXY)                                                    \
    {                                                                                                                  \
        const ConversionPixelFormat from = kPixelFormat_##format;                                                      \
        if (!IsElementInside(inXY, inWidth, inHeight, from))                                                           \
            return;                                                                                                    \
        const HubRow row = MakeHubRow(outDest, inDestPitch, inDestDeviceFormat, inWidth, inXY.y, from);                \
        if (IsV210(from))                                                                                              \
            DecodeV210((const __global uint4*)inSrc + PixelIndex(inSrcPitch, inXY.x, inXY.y), inXY.x, row);            \
        else                                                                                                           \
            DecodePacked(inSrc, inSrcPitch, from, inSrcDeviceFormat, inXY.x, inXY.y, row);                             \
    }
#define ZV_422_FROM_HUB(format, descriptor)                                                                            \
    ZV_KERNEL(ZV_FROM_HUB_KERNEL(format), ZV_PACKED_PARAMETERS, inXY)                                                  \
    {                                                                                                                  \
        const ConversionPixelFormat to = kPixelFormat_##format;                                                        \
        if (!IsElementInside(inXY, inWidth, inHeight, to))                                                             \
            return;                                                                                                    \
        const HubRow row = MakeHubRow(inSrc, inSrcPitch, inSrcDeviceFormat, inWidth, inXY.y, to);                      \
        if (IsV210(to))                                                                                                \
            ((__global uint4*)outDest)[PixelIndex(inDestPitch, inXY.x, inXY.y)] = EncodeV210(row, inXY.x);             \
        else                                                                                                           \
            EncodePacked(row, outDest, inDestPitch, to, inDestDeviceFormat, inXY.x, inXY.y);                           \
    }
ZV_422_INTEGER_FORMATS(ZV_422_TO_HUB)
ZV_422_FLOAT_FORMATS(ZV_422_TO_HUB)
// The float formats are only sources.
ZV_422_INTEGER_FORMATS(ZV_422_FROM_HUB)
