// How a conversion kernel describes a format. Each kernel has its two formats as constants, so none of the tests on
// them is left once it is compiled.
#pragma once

#include "Zuraver/KernelSupport/KernelCore.h"

/// One value of each of the fields below, combined with `|`.
typedef uint ConversionPixelFormat;

typedef enum
{
    kAlphaChannel_None = 0x0000,
    kAlphaChannel_Straight = 0x0001,
    kAlphaChannel_Premultiplied = 0x0002,
    kAlphaChannel_Ignore = 0x0004,
    kAlphaChannel_Bitfield = 0x0007
} AlphaChannel;

typedef enum
{
    kChannelBitDepth_8 = 0x0000,
    kChannelBitDepth_10 = 0x0008,
    kChannelBitDepth_15 = 0x0010,
    kChannelBitDepth_16 = 0x0020,
    kChannelBitDepth_24 = 0x0040,
    kChannelBitDepth_32 = 0x0080,
    kChannelBitDepth_Bitfield = 0x00F8
} ChannelBitDepth;

typedef enum
{
    kChannelStorageType_UnsignedInt = 0x0000,
    kChannelStorageType_Float = 0x0100,
    kChannelStorageType_Bitfield = 0x0100
} ChannelStorageType;

typedef enum
{
    kColorSpace_RGB = 0x0000,
    kColorSpace_YUV = 0x0200,
    kColorSpace_Bitfield = 0x0200
} ColorSpace;

typedef enum
{
    kColorGamma_NonLinear = 0x0000,
    kColorGamma_Linear = 0x0400,
    kColorGamma_Bitfield = 0x0400
} ColorGamma;

typedef enum
{
    kColorCoding_Rec601 = 0x0000,
    kColorCoding_Rec709 = 0x0800,
    kColorCoding_Bitfield = 0x0800
} ColorCoding;

typedef enum
{
    kColorRange_Full = 0x0000,
    kColorRange_Limited = 0x1000,
    kColorRange_Bitfield = 0x1000
} ColorRange;

/// Big is (A, R, G, B) or (A, Y, Cb, Cr) in memory, and little the reverse. For 4:2:2, big is YUYV.
typedef enum
{
    kEndian_Little = 0x0000,
    kEndian_Big = 0x2000,
    kEndian_Bitfield = 0x2000
} Endian;

typedef enum
{
    kCompressedFormat_Uncompressed = 0x0000000,
    kCompressedFormat_MPEG2_FieldCoded = 0x0400000,
    kCompressedFormat_MPEG2_FrameCoded = 0x0800000,
    kCompressedFormat_MPEG4_FieldCoded = 0x1000000,
    kCompressedFormat_MPEG4_FrameCoded = 0x2000000,
    kCompressedFormat_Bitfield = 0x3FFC000
} CompressedFormat;

#define ZV_FIELD_ACCESSOR(Field)                                                                                       \
    ZV_INLINE Field Get##Field(ConversionPixelFormat format)                                                           \
    {                                                                                                                  \
        return (Field)(format & k##Field##_Bitfield);                                                                  \
    }
ZV_FIELD_ACCESSOR(AlphaChannel)
ZV_FIELD_ACCESSOR(ChannelBitDepth)
ZV_FIELD_ACCESSOR(ChannelStorageType)
ZV_FIELD_ACCESSOR(ColorSpace)
ZV_FIELD_ACCESSOR(ColorGamma)
ZV_FIELD_ACCESSOR(ColorCoding)
ZV_FIELD_ACCESSOR(ColorRange)
ZV_FIELD_ACCESSOR(Endian)
ZV_FIELD_ACCESSOR(CompressedFormat)
#undef ZV_FIELD_ACCESSOR

ZV_INLINE ConversionPixelFormat SetConversionValue(ConversionPixelFormat format, uint value, uint bitfield)
{
    return (format & ~bitfield) | value;
}

ZV_INLINE bool IsFloat(ConversionPixelFormat format)
{
    return GetChannelStorageType(format) == kChannelStorageType_Float;
}

/// Integer Y'CbCr has offsets. The float formats hold Y'PbPr, which has none.
ZV_INLINE bool IsYCbCr(ConversionPixelFormat format)
{
    return GetColorSpace(format) == kColorSpace_YUV && !IsFloat(format);
}

/// The value of an opaque alpha.
ZV_INLINE float MaxDepthValue(ConversionPixelFormat format)
{
    switch (GetChannelBitDepth(format)) {
    case kChannelBitDepth_8:
        return 255.0f;
    case kChannelBitDepth_10:
        return 1023.0f;
    case kChannelBitDepth_15:
        return 32768.0f;
    default:
        return 1.0f;
    }
}

/// A bare ChannelBitDepth will do for either format.
ZV_INLINE float DepthScaleValue(ConversionPixelFormat from, ConversionPixelFormat to)
{
    return MaxDepthValue(to) / MaxDepthValue(from);
}
