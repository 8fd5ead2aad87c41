// What the operations need to know about pixel formats.
#pragma once

#include "Zuraver/KernelSupport/DevicePixelFormat.h"
#include "Zuraver/PixelFormats.h"

#include <moxmediatypes/PixelFormats.h>

#include <algorithm>
#include <array>

namespace ZV {

using moxmediatypes::PixelFormat;

inline constexpr std::array kLibraryPixelFormats = {
    kPixelFormat_GPU_BGRA_4444_16f, kPixelFormat_GPU_BGRX_4444_16f,   kPixelFormat_GPU_BGRA_4444_32f,
    kPixelFormat_GPU_BGRX_4444_32f, kPixelFormat_GPU_UV_32f,          kPixelFormat_RGB_444_12u_PQ_709,
    kPixelFormat_RGB_444_12u_PQ_P3, kPixelFormat_RGB_444_12u_PQ_2020, kPixelFormat_RGB_444_10u_HLG,
    kPixelFormat_RGB_444_12u_HLG,
};

/// The formats of decoded pictures, which only the library names: X(constant without "kPixelFormat_", name,
/// properties).
#define ZV_NV12_FORMATS(X)                                                                                             \
    X(NV12_FRAME_601_FullRange, "nv11", 0x0007cc01)                                                                    \
    X(NV12_FIELD_601_FullRange, "nvi1", 0x0007cc01)                                                                    \
    X(NV12_FRAME_601, "nv13", 0x0007cc41)                                                                              \
    X(NV12_FIELD_601, "nvi3", 0x0007cc41)                                                                              \
    X(NV12_FRAME_709_FullRange, "nv10", 0x0007cc21)                                                                    \
    X(NV12_FIELD_709_FullRange, "nvi0", 0x0007cc21)                                                                    \
    X(NV12_FRAME_709, "nv12", 0x0007cc61)                                                                              \
    X(NV12_FIELD_709, "nvi2", 0x0007cc61)

#define ZV_DEFINE_FORMAT(constant, name, properties)                                                                   \
    inline constexpr PixelFormat kPixelFormat_##constant{moxmediatypes::MakePixelFormatName(name), properties};
ZV_NV12_FORMATS(ZV_DEFINE_FORMAT)
#undef ZV_DEFINE_FORMAT

constexpr bool IsNV12Format(PixelFormat format)
{
#define ZV_LIST_FORMAT(constant, name, properties) kPixelFormat_##constant,
    constexpr std::array kFormats = {ZV_NV12_FORMATS(ZV_LIST_FORMAT)};
#undef ZV_LIST_FORMAT
    return std::find(kFormats.begin(), kFormats.end(), format) != kFormats.end();
}

constexpr bool IsBayerFormat(PixelFormat format)
{
    using namespace moxmediatypes;
    return format.mName == kPixelFormat_Bayer_RGGB.mName || format.mName == kPixelFormat_Bayer_BGGR.mName ||
           format.mName == kPixelFormat_Bayer_GRBG.mName || format.mName == kPixelFormat_Bayer_GBRG.mName;
}

constexpr bool IsRedFormat(PixelFormat format)
{
    return format.mName == moxmediatypes::kPixelFormat_RED_Raw.mName;
}

constexpr bool IsHalfFloatHubFormat(PixelFormat format)
{
    return format == kPixelFormat_GPU_BGRA_4444_16f || format == kPixelFormat_GPU_BGRX_4444_16f;
}

/// One of the four GPU formats that every conversion has on one side.
constexpr bool IsHubFormat(PixelFormat format)
{
    return IsHalfFloatHubFormat(format) || format == kPixelFormat_GPU_BGRA_4444_32f ||
           format == kPixelFormat_GPU_BGRX_4444_32f;
}

/// The formats of an image of one channel, which only RED's engines ask the pool for. The pool's drivers give an image
/// one channel for any layout but 4:4:4, and these take 4:2:2; but a pixel of theirs holds one sample, not the two of a
/// 4:2:2 picture, and AllocationKey counts it so.
inline constexpr PixelFormat kPixelFormat_OneChannelImage_32f =
    moxmediatypes::kPixelFormat_BGRA_4444_32f.With<moxmediatypes::property::Layout>(moxmediatypes::kPixelLayout_422);
inline constexpr PixelFormat kPixelFormat_OneChannelImage_16u =
    kPixelFormat_OneChannelImage_32f.With<moxmediatypes::property::Float>(false).With<moxmediatypes::property::Depth>(
        moxmediatypes::kChannelBitDepth_16);

constexpr bool IsOneChannelImageFormat(PixelFormat format)
{
    return format == kPixelFormat_OneChannelImage_32f || format == kPixelFormat_OneChannelImage_16u;
}

constexpr DevicePixelFormat ToDevicePixelFormat(PixelFormat format)
{
    return IsHalfFloatHubFormat(format) ? kDevicePixelFormat_BGRA_4444_16f : kDevicePixelFormat_BGRA_4444_32f;
}

} // namespace ZV
