// The formats that have conversion kernels. Each list makes both the kernels and the table from which the host picks
// one, so a new format is a new row. Only macros, since host code includes this too.
//
// A row is X(constant without "kPixelFormat_", ConversionPixelFormat). It leaves out the fields that are 0: RGB, full
// range, non-linear, integer, little-endian, no alpha.
#pragma once

// Joins the format's name into the name of the kernel that reads it, so a row for BGRA_4444_8u
// gives PixelFormatConvert_BGRA_4444_8u_To_BGRA_4444_32f_Kernel. The preprocessor doesn't expand
// an argument next to ##, so the name goes in exactly as the row spells it. Whoever defines the
// kernels and whoever looks them up by name must both go through these macros, or the names drift
// apart.
#define ZV_TO_HUB_KERNEL(format) PixelFormatConvert_##format##_To_BGRA_4444_32f_Kernel
// The opposite direction. For the hub's own name, BGRA_4444_32f, this and ZV_TO_HUB_KERNEL give
// the same identifier, PixelFormatConvert_BGRA_4444_32f_To_BGRA_4444_32f_Kernel. That format
// therefore has a list to itself: in a list that is expanded for both directions it would define
// one kernel twice.
#define ZV_FROM_HUB_KERNEL(format) PixelFormatConvert_BGRA_4444_32f_To_##format##_Kernel
// Names a kernel by its source alone, as in PixelFormatConvert_NV12_FIELD_601_Kernel. There is no
// "_To_" part, so these names can't collide with those of the two macros above.
#define ZV_NV12_KERNEL(format) PixelFormatConvert_##format##_Kernel

// Both bits are needed, 0x0080 for the depth and 0x0100 for the storage, which makes 0x0180.
// IsFloat looks only at the storage bit, so with the depth alone a YUV format would count as
// integer Y'CbCr and be treated as having offsets. The parentheses keep the value whole when a
// term stands beside an operator that binds tighter than |, such as &.
#define kTerms_32f (kChannelBitDepth_32 | kChannelStorageType_Float)
// Comes to 0x0200, the YUV bit alone, because Rec. 601 and full range are both 0. An RGB format
// therefore also reads as Rec. 601 through GetColorCoding, and the coding means something only
// once the colour space is known to be YUV.
#define kTerms_601_FullRange (kColorSpace_YUV | kColorCoding_Rec601)
// Comes to 0x0A00, which is YUV (0x0200) with the Rec. 709 bit (0x0800).
#define kTerms_709_FullRange (kColorSpace_YUV | kColorCoding_Rec709)
// Limited range adds 0x1000 to the full-range terms, which gives 0x1200. A row takes either this
// or the full-range macro. Since this one contains the other, combining the two with | would still
// mean limited range.
#define kTerms_601 (kTerms_601_FullRange | kColorRange_Limited)
// Comes to 0x1A00, so it differs from kTerms_601 only in the coding bit, 0x0800.
#define kTerms_709 (kTerms_709_FullRange | kColorRange_Limited)
// The depth is 0 and is there for the reader; the value is 0x0400000. The four coded terms have
// one bit each within kCompressedFormat_Bitfield, and a row takes exactly one, because
// GetCompressedFormat returns the whole field and two bits together would equal none of the enum's
// values.
#define kTerms_MPEG2Field (kChannelBitDepth_8 | kCompressedFormat_MPEG2_FieldCoded)
// Frame coding has a bit of its own, 0x0800000, and isn't merely the absence of the field bit. If
// both were missing, the format would read as kCompressedFormat_Uncompressed.
#define kTerms_MPEG2Frame (kChannelBitDepth_8 | kCompressedFormat_MPEG2_FrameCoded)
// The MPEG-4 terms are separate from the MPEG-2 ones because the two place their chroma samples
// differently, and a kernel can tell that only from this field.
#define kTerms_MPEG4Field (kChannelBitDepth_8 | kCompressedFormat_MPEG4_FieldCoded)
// The highest bit in use, 0x2000000. With kTerms_709 it makes 0x2001A00, for example.
#define kTerms_MPEG4Frame (kChannelBitDepth_8 | kCompressedFormat_MPEG4_FrameCoded)

/// The hub: how every kernel sees the GPU format on its one side, be that of floats or half floats, BGRA or BGRX. One
/// kernel serves both ways between the hub and the host's format of this name.
#define ZV_HUB_FORMAT(X) X(BGRA_4444_32f, kTerms_32f | kAlphaChannel_Straight)

// The names give the channels in memory order, so ARGB is BGRA reversed and needs kEndian_Big.
// BGRA_4444_32f_Linear comes to 0x0581: 0x0180 for float, 0x0400 for linear and 0x0001 for
// straight alpha. The 15-bit formats run up to 32768 rather than 32767, as MaxDepthValue has it.
// RGB_444_10u has no alpha term and so reads as kAlphaChannel_None, which is not the same as
// kAlphaChannel_Ignore. Each row but the last must end in its backslash, and a // comment inside
// the list would swallow the rows after it.
#define ZV_444_RGB_FORMATS(X)                                                                                          \
    X(BGRA_4444_8u, kChannelBitDepth_8 | kAlphaChannel_Straight)                                                       \
    X(BGRP_4444_8u, kChannelBitDepth_8 | kAlphaChannel_Premultiplied)                                                  \
    X(BGRX_4444_8u, kChannelBitDepth_8 | kAlphaChannel_Ignore)                                                         \
    X(ARGB_4444_8u, kChannelBitDepth_8 | kAlphaChannel_Straight | kEndian_Big)                                         \
    X(PRGB_4444_8u, kChannelBitDepth_8 | kAlphaChannel_Premultiplied | kEndian_Big)                                    \
    X(XRGB_4444_8u, kChannelBitDepth_8 | kAlphaChannel_Ignore | kEndian_Big)                                           \
    X(BGRA_4444_15u, kChannelBitDepth_15 | kAlphaChannel_Straight)                                                     \
    X(BGRP_4444_15u, kChannelBitDepth_15 | kAlphaChannel_Premultiplied)                                                \
    X(BGRX_4444_15u, kChannelBitDepth_15 | kAlphaChannel_Ignore)                                                       \
    X(ARGB_4444_15u, kChannelBitDepth_15 | kAlphaChannel_Straight | kEndian_Big)                                       \
    X(PRGB_4444_15u, kChannelBitDepth_15 | kAlphaChannel_Premultiplied | kEndian_Big)                                  \
    X(XRGB_4444_15u, kChannelBitDepth_15 | kAlphaChannel_Ignore | kEndian_Big)                                         \
    X(RGB_444_10u, kChannelBitDepth_10)                                                                                \
    X(BGRP_4444_32f, kTerms_32f | kAlphaChannel_Premultiplied)                                                         \
    X(BGRX_4444_32f, kTerms_32f | kAlphaChannel_Ignore)                                                                \
    X(ARGB_4444_32f, kTerms_32f | kAlphaChannel_Straight | kEndian_Big)                                                \
    X(PRGB_4444_32f, kTerms_32f | kAlphaChannel_Premultiplied | kEndian_Big)                                           \
    X(XRGB_4444_32f, kTerms_32f | kAlphaChannel_Ignore | kEndian_Big)                                                  \
    X(BGRA_4444_32f_Linear, kTerms_32f | kColorGamma_Linear | kAlphaChannel_Straight)                                  \
    X(BGRP_4444_32f_Linear, kTerms_32f | kColorGamma_Linear | kAlphaChannel_Premultiplied)                             \
    X(BGRX_4444_32f_Linear, kTerms_32f | kColorGamma_Linear | kAlphaChannel_Ignore)                                    \
    X(ARGB_4444_32f_Linear, kTerms_32f | kColorGamma_Linear | kAlphaChannel_Straight | kEndian_Big)                    \
    X(PRGB_4444_32f_Linear, kTerms_32f | kColorGamma_Linear | kAlphaChannel_Premultiplied | kEndian_Big)               \
    X(XRGB_4444_32f_Linear, kTerms_32f | kColorGamma_Linear | kAlphaChannel_Ignore | kEndian_Big)

// Names without a suffix are Rec. 601, and "_709" marks the others, so VUYA_4444_8u is 0x1201 and
// VUYA_4444_8u_709 is 0x1A01. The float rows carry the limited-range bit too, although IsYCbCr is
// false for them. Code that handles the range must therefore check for float as well, and not take
// the range bit to mean integer offsets.
#define ZV_444_YUV_FORMATS(X)                                                                                          \
    X(VUYA_4444_8u, kTerms_601 | kChannelBitDepth_8 | kAlphaChannel_Straight)                                          \
    X(VUYP_4444_8u, kTerms_601 | kChannelBitDepth_8 | kAlphaChannel_Premultiplied)                                     \
    X(VUYX_4444_8u, kTerms_601 | kChannelBitDepth_8 | kAlphaChannel_Ignore)                                            \
    X(VUYA_4444_8u_709, kTerms_709 | kChannelBitDepth_8 | kAlphaChannel_Straight)                                      \
    X(VUYP_4444_8u_709, kTerms_709 | kChannelBitDepth_8 | kAlphaChannel_Premultiplied)                                 \
    X(VUYX_4444_8u_709, kTerms_709 | kChannelBitDepth_8 | kAlphaChannel_Ignore)                                        \
    X(VUYA_4444_32f, kTerms_601 | kTerms_32f | kAlphaChannel_Straight)                                                 \
    X(VUYP_4444_32f, kTerms_601 | kTerms_32f | kAlphaChannel_Premultiplied)                                            \
    X(VUYX_4444_32f, kTerms_601 | kTerms_32f | kAlphaChannel_Ignore)                                                   \
    X(VUYA_4444_32f_709, kTerms_709 | kTerms_32f | kAlphaChannel_Straight)                                             \
    X(VUYP_4444_32f_709, kTerms_709 | kTerms_32f | kAlphaChannel_Premultiplied)                                        \
    X(VUYX_4444_32f_709, kTerms_709 | kTerms_32f | kAlphaChannel_Ignore)

// No field records that chroma is shared between pixels: UYVY_422_32f is 0x1380 and VUYA_4444_32f
// is 0x1381, which differ only in alpha. The list a row stands in is what makes it 4:2:2, so a row
// put into a 4:4:4 list would compile and be read with the wrong layout. Within this list
// kEndian_Big selects YUYV, and V210 differs from UYVY only in its depth, 0x1208 against 0x1200.
#define ZV_422_INTEGER_FORMATS(X)                                                                                      \
    X(UYVY_422_8u, kTerms_601 | kChannelBitDepth_8)                                                                    \
    X(UYVY_422_8u_709, kTerms_709 | kChannelBitDepth_8)                                                                \
    X(YUYV_422_8u, kTerms_601 | kChannelBitDepth_8 | kEndian_Big)                                                      \
    X(YUYV_422_8u_709, kTerms_709 | kChannelBitDepth_8 | kEndian_Big)                                                  \
    X(V210_422_10u, kTerms_601 | kChannelBitDepth_10)                                                                  \
    X(V210_422_10u_709, kTerms_709 | kChannelBitDepth_10)

/// The host only converts from these.
#define ZV_422_FLOAT_FORMATS(X)                                                                                        \
    X(UYVY_422_32f, kTerms_601 | kTerms_32f)                                                                           \
    X(UYVY_422_32f_709, kTerms_709 | kTerms_32f)                                                                       \
    X(YUYV_422_32f, kTerms_601 | kTerms_32f | kEndian_Big)                                                             \
    X(YUYV_422_32f_709, kTerms_709 | kTerms_32f | kEndian_Big)

/// Only sources.
#define ZV_420_FORMATS(X)                                                                                              \
    X(YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601, kTerms_601 | kTerms_MPEG2Field)                                       \
    X(YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601, kTerms_601 | kTerms_MPEG2Frame)                                       \
    X(YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601_FullRange, kTerms_601_FullRange | kTerms_MPEG2Field)                   \
    X(YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601_FullRange, kTerms_601_FullRange | kTerms_MPEG2Frame)                   \
    X(YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_709, kTerms_709 | kTerms_MPEG2Field)                                       \
    X(YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_709, kTerms_709 | kTerms_MPEG2Frame)                                       \
    X(YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_709_FullRange, kTerms_709_FullRange | kTerms_MPEG2Field)                   \
    X(YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_709_FullRange, kTerms_709_FullRange | kTerms_MPEG2Frame)                   \
    X(YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_601, kTerms_601 | kTerms_MPEG4Field)                                       \
    X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601, kTerms_601 | kTerms_MPEG4Frame)                                       \
    X(YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_601_FullRange, kTerms_601_FullRange | kTerms_MPEG4Field)                   \
    X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601_FullRange, kTerms_601_FullRange | kTerms_MPEG4Frame)                   \
    X(YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_709, kTerms_709 | kTerms_MPEG4Field)                                       \
    X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_709, kTerms_709 | kTerms_MPEG4Frame)                                       \
    X(YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_709_FullRange, kTerms_709_FullRange | kTerms_MPEG4Field)                   \
    X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_709_FullRange, kTerms_709_FullRange | kTerms_MPEG4Frame)

/// Only sources. Their chroma lies where H.264 has it by default, which is as in MPEG-2.
#define ZV_NV12_SOURCES(X)                                                                                             \
    X(NV12_FIELD_601, kTerms_601 | kTerms_MPEG2Field)                                                                  \
    X(NV12_FRAME_601, kTerms_601 | kTerms_MPEG2Frame)                                                                  \
    X(NV12_FIELD_709, kTerms_709 | kTerms_MPEG2Field)                                                                  \
    X(NV12_FRAME_709, kTerms_709 | kTerms_MPEG2Frame)                                                                  \
    X(NV12_FIELD_601_FullRange, kTerms_601_FullRange | kTerms_MPEG2Field)                                              \
    X(NV12_FRAME_601_FullRange, kTerms_601_FullRange | kTerms_MPEG2Frame)                                              \
    X(NV12_FIELD_709_FullRange, kTerms_709_FullRange | kTerms_MPEG2Field)                                              \
    X(NV12_FRAME_709_FullRange, kTerms_709_FullRange | kTerms_MPEG2Frame)

/// Only destinations, with arithmetic of their own: X(constant, primaries, curve, bits, lowest code, highest code).
#define ZV_HDR_FORMATS(X)                                                                                              \
    X(RGB_444_12u_PQ_709, 709, PQ, 12, 16, 4076)                                                                       \
    X(RGB_444_12u_PQ_P3, P3, PQ, 12, 16, 4076)                                                                         \
    X(RGB_444_12u_PQ_2020, 2020, PQ, 12, 16, 4076)                                                                     \
    X(RGB_444_10u_HLG, 2020, HLG, 10, 4, 1019)                                                                         \
    X(RGB_444_12u_HLG, 2020, HLG, 12, 16, 4079)
