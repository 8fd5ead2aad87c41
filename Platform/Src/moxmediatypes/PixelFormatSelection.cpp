/*
 * Picks the uncompressed format to convert to: UYVY for DV, and BGRA or VUYA for formats that lack
 * a fourth channel. Rec. 709 input keeps its colour space.
 */
#include <moxmediatypes/PixelFormatSelection.h>

#include <moxmediatypes/PixelFormats.h>

namespace moxmediatypes {

PixelFormat SelectDVDecompressionFormat(PixelFormat format)
{
    if (!format.IsDV())
        return format;
    return format.IsRec709() ? kPixelFormat_UYVY_422_8u_709 : kPixelFormat_UYVY_422_8u;
}

PixelFormat Select4444PixelFormat(PixelFormat format, RenderQuality quality)
{
    if (!format.IsConcrete())
        return kPixelFormat_Invalid;
    if (format.HasFourthChannel())
        return format;
    // Full-range YCbCr does not count as fitting, even at 8 bits. From medium quality up it goes
    // to float, and below that to 8 bits.
    const bool fitsEightBits = format.Depth() == kChannelBitDepth_8 && (format.IsVideoRange() || !format.IsYCbCr());
    const bool useFloat = format.IsFloat() || (!fitsEightBits && quality >= kRenderQuality_Medium);
    if (!format.IsYCbCr())
        return useFloat ? kPixelFormat_BGRA_4444_32f : kPixelFormat_BGRA_4444_8u;
    if (format.IsRec709())
        return useFloat ? kPixelFormat_VUYA_4444_32f_709 : kPixelFormat_VUYA_4444_8u_709;
    return useFloat ? kPixelFormat_VUYA_4444_32f : kPixelFormat_VUYA_4444_8u;
}

} // namespace moxmediatypes
