/*
 * Keeps the host's pixel formats in one list and expands it twice: first into a kPixelFormat_
 * constant for each entry, then into kHostPixelFormats, which holds those constants in the order
 * of the list. A new format therefore takes one new line. The properties of an entry are terms of
 * formatterms joined with |, and they are looked up only where the list is expanded, which is why
 * the terms can be defined below it. Some names differ in case alone: "BGRA", "Bgra", "BGRa" and
 * "bgra" are four formats, so names have to be compared exactly.
 */
#pragma once

#include <moxmediatypes/PixelFormat.h>

/// The host's formats: X(constant without "kPixelFormat_", name, properties). Docs/Formats.md gives their layout.
#define MOX_PIXEL_FORMATS(X)                                                                                           \
    X(BGRA_4444_8u, "BGRA", kBGRA | kStraight | k8u)                                                                   \
    X(BGRP_4444_8u, "BGRP", kBGRA | kPremultiplied | k8u)                                                              \
    X(BGRX_4444_8u, "BGRX", kBGRA | kIgnored | k8u)                                                                    \
    X(ARGB_4444_8u, "ARGB", kARGB | kStraight | k8u)                                                                   \
    X(PRGB_4444_8u, "PRGB", kARGB | kPremultiplied | k8u)                                                              \
    X(XRGB_4444_8u, "XRGB", kARGB | kIgnored | k8u)                                                                    \
    X(BGRA_4444_15u, "Bgra", kBGRA | kStraight | k15u)                                                                 \
    X(BGRP_4444_15u, "Bgrp", kBGRA | kPremultiplied | k15u)                                                            \
    X(BGRX_4444_15u, "Bgrx", kBGRA | kIgnored | k15u)                                                                  \
    X(ARGB_4444_15u, "Argb", kARGB | kStraight | k15u)                                                                 \
    X(PRGB_4444_15u, "Prgb", kARGB | kPremultiplied | k15u)                                                            \
    X(XRGB_4444_15u, "Xrgb", kARGB | kIgnored | k15u)                                                                  \
    X(BGRA_4444_32f, "BGRa", kBGRA | kStraight | k32f)                                                                 \
    X(BGRP_4444_32f, "BGRp", kBGRA | kPremultiplied | k32f)                                                            \
    X(BGRX_4444_32f, "BGRx", kBGRA | kIgnored | k32f)                                                                  \
    X(ARGB_4444_32f, "aRGB", kARGB | kStraight | k32f)                                                                 \
    X(PRGB_4444_32f, "pRGB", kARGB | kPremultiplied | k32f)                                                            \
    X(XRGB_4444_32f, "xRGB", kARGB | kIgnored | k32f)                                                                  \
    X(BGRA_4444_32f_Linear, "bgra", kBGRA | kStraight | k32f | kLinear)                                                \
    X(BGRP_4444_32f_Linear, "bgrp", kBGRA | kPremultiplied | k32f | kLinear)                                           \
    X(BGRX_4444_32f_Linear, "bgrx", kBGRA | kIgnored | k32f | kLinear)                                                 \
    X(ARGB_4444_32f_Linear, "argb", kARGB | kStraight | k32f | kLinear)                                                \
    X(PRGB_4444_32f_Linear, "prgb", kARGB | kPremultiplied | k32f | kLinear)                                           \
    X(XRGB_4444_32f_Linear, "xrgb", kARGB | kIgnored | k32f | kLinear)                                                 \
    X(RGB_444_10u, "RGB0", kConcrete | k10u)                                                                           \
    X(VUYA_4444_8u, "VUYA", kVUYA | kStraight | k8u | kVideoRange)                                                     \
    X(VUYP_4444_8u, "VUYP", kVUYA | kPremultiplied | k8u | kVideoRange)                                                \
    X(VUYX_4444_8u, "VUYX", kVUYA | kIgnored | k8u | kVideoRange)                                                      \
    X(VUYA_4444_8u_709, "VUA7", kVUYA | kStraight | k8u | kVideoRange | k709)                                          \
    X(VUYP_4444_8u_709, "VUP7", kVUYA | kPremultiplied | k8u | kVideoRange | k709)                                     \
    X(VUYX_4444_8u_709, "VUX7", kVUYA | kIgnored | k8u | kVideoRange | k709)                                           \
    X(VUYA_4444_32f, "vuya", kVUYA | kStraight | k32f)                                                                 \
    X(VUYP_4444_32f, "vuyp", kVUYA | kPremultiplied | k32f)                                                            \
    X(VUYX_4444_32f, "vuyx", kVUYA | kIgnored | k32f)                                                                  \
    X(VUYA_4444_32f_709, "vua7", kVUYA | kStraight | k32f | k709)                                                      \
    X(VUYP_4444_32f_709, "vup7", kVUYA | kPremultiplied | k32f | k709)                                                 \
    X(VUYX_4444_32f_709, "vux7", kVUYA | kIgnored | k32f | k709)                                                       \
    X(UYVY_422_8u, "UYVY", kUYVY | k8u | kVideoRange)                                                                  \
    X(YUYV_422_8u, "YUYV", kYUYV | k8u | kVideoRange)                                                                  \
    X(UYVY_422_8u_709, "UYV7", kUYVY | k8u | kVideoRange | k709)                                                       \
    X(YUYV_422_8u_709, "YUY7", kYUYV | k8u | kVideoRange | k709)                                                       \
    X(UYVY_422_32f, "uyvy", kUYVY | k32f)                                                                              \
    X(YUYV_422_32f, "yuyv", kYUYV | k32f)                                                                              \
    X(UYVY_422_32f_709, "uyv7", kUYVY | k32f | k709)                                                                   \
    X(YUYV_422_32f_709, "yuy7", kYUYV | k32f | k709)                                                                   \
    X(V210_422_10u, "v210", kV210)                                                                                     \
    X(V210_422_10u_709, "v217", kV210 | k709)                                                                          \
    X(YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601, "m2i6", kMPEG2Field | kVideoRange)                                    \
    X(YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601, "m2p6", kMPEG2Frame | kVideoRange)                                    \
    X(YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601_FullRange, "M2i6", kMPEG2Field)                                        \
    X(YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601_FullRange, "M2p6", kMPEG2Frame)                                        \
    X(YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_709, "m2i7", kMPEG2Field | kVideoRange | k709)                             \
    X(YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_709, "m2p7", kMPEG2Frame | kVideoRange | k709)                             \
    X(YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_709_FullRange, "M2i7", kMPEG2Field | k709)                                 \
    X(YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_709_FullRange, "M2p7", kMPEG2Frame | k709)                                 \
    X(YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_601, "m4i6", kMPEG4Field | kVideoRange)                                    \
    X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601, "m4p6", kMPEG4Frame | kVideoRange)                                    \
    X(YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_601_FullRange, "M4i6", kMPEG4Field)                                        \
    X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601_FullRange, "M4p6", kMPEG4Frame)                                        \
    X(YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_709, "m4i7", kMPEG4Field | kVideoRange | k709)                             \
    X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_709, "m4p7", kMPEG4Frame | kVideoRange | k709)                             \
    X(YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_709_FullRange, "M4i7", kMPEG4Field | k709)                                 \
    X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_709_FullRange, "M4p7", kMPEG4Frame | k709)                                 \
    X(Bayer_RGGB, "@RGG", kOpaque)                                                                                     \
    X(Bayer_BGGR, "@BGG", kOpaque)                                                                                     \
    X(Bayer_GRBG, "@GRG", kOpaque)                                                                                     \
    X(Bayer_GBRG, "@GBG", kOpaque)                                                                                     \
    X(RED_Raw, "@RDB", kOpaque)                                                                                        \
    X(H264, "avc1", kOpaque)

namespace moxmediatypes {

/// The terms in which the list above is written.
namespace formatterms {
using namespace property;

// Each entry takes its kind from this term or from kOpaque, directly or through a layout term.
// Without either, the kind bits stay 0, which is kPixelFormatKind_Invalid.
inline constexpr auto kConcrete = Kind::Bits(kPixelFormatKind_Concrete);
// Used alone, so all opaque entries have the same properties and only the name tells "@RDB" from
// "avc1". Their depth bits are 0 as well, but BitsPerChannel looks at the kind first and gives 0,
// not 8.
inline constexpr auto kOpaque = Kind::Bits(kPixelFormatKind_Opaque);

// The value is 0, so this term adds no bits and a concrete format without a depth term reads as
// 8-bit. It is there to make the entries say so.
inline constexpr auto k8u = Depth::Bits(kChannelBitDepth_8);
// BytesPerPixel treats this depth apart: a 4:4:4 pixel packs its three channels into one 32-bit
// word, 4 bytes, while a 4:2:2 pixel has no size of its own.
inline constexpr auto k10u = Depth::Bits(kChannelBitDepth_10);
// Counts as 16 bits in size calculations, since BitsPerChannel gives the storage and not the
// range: a BGRA pixel takes 4 * 16 / 8 = 8 bytes.
inline constexpr auto k15u = Depth::Bits(kChannelBitDepth_15);
// Both parts are needed: the depth gives the size and the Float bit the interpretation. Depth 5 in
// bits 1 to 3 is 0xA, and with bit 4 the term is 0x1A.
inline constexpr auto k32f = Depth::Bits(kChannelBitDepth_32) | Float::Bits(true);

// The alpha terms are values of one field, not flags, so an entry takes at most one. Joining
// kStraight (0x80) and kPremultiplied (0x100) would give 0x180, which is kIgnored. An entry with
// none of them has no fourth channel.
inline constexpr auto kStraight = Alpha::Bits(kAlphaType_Straight);
inline constexpr auto kPremultiplied = Alpha::Bits(kAlphaType_Premultiplied);
// The channel still takes up space: a BGRX pixel has 4 bytes at 8 bits, just like BGRA, though
// HasAlpha is false.
inline constexpr auto kIgnored = Alpha::Bits(kAlphaType_Ignored);

// Leaving this out means BT.601, not an unknown matrix. The list uses it for Y'CbCr formats only.
inline constexpr auto k709 = Rec709::Bits(true);
// Has a meaning for integer Y'CbCr only, so no float entry carries it. The 4:2:0 entries that
// leave it out are the ones whose constants end in _FullRange.
inline constexpr auto kVideoRange = VideoRange::Bits(true);
// The list joins this with k32f only, and only for the BGRA and ARGB orders.
inline constexpr auto kLinear = Linear::Bits(true);

// The layout bits stay 0, which is 4:4:4. Rows run from the bottom up: in a picture of 1080 rows,
// the top one is row 1079 in memory. An alpha term has to be added, because without it
// HasFourthChannel is false and an 8-bit pixel would count as 3 bytes.
inline constexpr auto kBGRA = kConcrete | BottomUp::Bits(true);
// Derived from kBGRA, so it is bottom-up too; only the order of the channels differs.
inline constexpr auto kARGB = kBGRA | BigEndian::Bits(true);
// The VUYA bit is what makes IsYCbCr true here, as a 4:4:4 layout alone reads as RGB. This order
// is bottom-up like kBGRA.
inline constexpr auto kVUYA = kBGRA | VUYA::Bits(true);

// Starts from kConcrete and not from kBGRA, so the 4:2:2 formats are top-down. They need no VUYA
// bit, since IsYCbCr goes by the layout. A pixel counts as two channels: 2 bytes at 8 bits, 8
// bytes at 32.
inline constexpr auto kUYVY = kConcrete | Layout::Bits(kPixelLayout_422);
inline constexpr auto kYUYV = kUYVY | BigEndian::Bits(true);
// Holds depth and range already, so an entry adds nothing but the matrix. IsV210 relies on the
// Planar bit together with kPixelPacking_None. As the packing is none, HasPacking is false and the
// picture is handled as one plane of rows, but BytesPerPixel is 0, so sizes have to come from
// PixelFormatSize.
inline constexpr auto kV210 = kUYVY | Planar::Bits(true) | k10u | kVideoRange;

// Not complete by itself: IsPlanar420 and HasPacking are true only once a packing is added, which
// the four terms below do.
inline constexpr auto k420 = kConcrete | Layout::Bits(kPixelLayout_420) | Planar::Bits(true) | k8u;
// Packings are numbers and not flags, so an entry takes one: 9 joined with 10 would read as 11,
// which is kPixelPacking_MPEG4Field. With this one IsFieldCoded is true, so chroma rows have to be
// assigned to the fields in turn.
inline constexpr auto kMPEG2Field = k420 | Packing::Bits(kPixelPacking_MPEG2Field);
// Takes as many bytes as the field variant: 1920 x 1080 gives 2,073,600 for Y and 518,400 each for
// Cb and Cr, 3,110,400 in all. A wrong choice between the two thus goes unnoticed by size checks.
inline constexpr auto kMPEG2Frame = k420 | Packing::Bits(kPixelPacking_MPEG2Frame);
// Field-coded like kMPEG2Field, and told apart from it by the packing value alone.
inline constexpr auto kMPEG4Field = k420 | Packing::Bits(kPixelPacking_MPEG4Field);
inline constexpr auto kMPEG4Frame = k420 | Packing::Bits(kPixelPacking_MPEG4Frame);
} // namespace formatterms

// The lambda gives the using directive a scope of its own, so that short terms such as kLinear do
// not spill into moxmediatypes. It runs at compile time. MakePixelFormatName accepts only an array
// of five characters, so a name that is not four characters long does not compile.
#define MOX_DEFINE_FORMAT(constant, name, properties)                                                                  \
    inline constexpr PixelFormat kPixelFormat_##constant{MakePixelFormatName(name), [] {                               \
                                                             using namespace formatterms;                              \
                                                             return properties;                                        \
                                                         }()};
// For example, the entry V210_422_10u becomes kPixelFormat_V210_422_10u with the name 0x30313276,
// whose lowest byte is 'v', and the properties 0x40443.
MOX_PIXEL_FORMATS(MOX_DEFINE_FORMAT)
#undef MOX_DEFINE_FORMAT

#define MOX_LIST_FORMAT(constant, name, properties) kPixelFormat_##constant,
inline constexpr PixelFormat kHostPixelFormats[] = {MOX_PIXEL_FORMATS(MOX_LIST_FORMAT)};
#undef MOX_LIST_FORMAT

/// Whether the format is one of the list above.
ZV_PLATFORM_API bool IsHostPixelFormat(PixelFormat format);

} // namespace moxmediatypes
