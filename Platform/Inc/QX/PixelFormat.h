#pragma once

#include <moxmediatypes/PixelFormat.h>

/// The CPU renderer's code for a format, which IB::BEPixelFormatToQXPixelFormat gives. Bit 0 marks planes, bits 4 and 5
/// hold the layout, the second byte the bits of a sample and the top byte the packing.
enum QX_PixelFormat : uint32_t
{
    QX_PixelFormat_Unsupported = 0,

    /// Field-coded MPEG-2 in BT.601, and for the layout of the planes any planar 4:2:0 format.
    QX_PixelFormat_Planar420_8u = 0x09000831
};

/// To and from the properties of a concrete format. Names play no part.
ZV_PLATFORM_API QX_PixelFormat QX_EncodePixelFormat(moxmediatypes::PixelFormat format);
ZV_PLATFORM_API moxmediatypes::PixelFormat QX_DecodePixelFormat(QX_PixelFormat code);

inline bool QX_IsPlanar420_8u(QX_PixelFormat code)
{
    const moxmediatypes::PixelFormat format = QX_DecodePixelFormat(code);
    return format.IsPlanar420() && format.Depth() == moxmediatypes::kChannelBitDepth_8;
}
