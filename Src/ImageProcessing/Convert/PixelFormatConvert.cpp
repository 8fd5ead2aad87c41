/*
 * Checks a request for a format conversion and passes it to the converter for its pair of formats.
 * Empty images and equal formats are settled here, the latter by a plain copy. Everything else is
 * gathered into one Conversion, and Route picks the family, whose converter may still refuse the
 * pair.
 */
#include "Zuraver/PixelFormatConvert.h"

#include "ImageProcessing/Convert/Conversion.h"
#include "Zuraver/Memory.h"

namespace ZV {
namespace {

bool CanBeDestination(PixelFormat format)
{
    return format.IsConcrete() && !format.IsDV() && format.Packing() != moxmediatypes::kPixelPacking_NV12;
}

bool CanBeSource(PixelFormat format)
{
    // Bayer, Red and NV12 formats are accepted here even when CanBeDestination turns them away. DV
    // is refused on both sides.
    return CanBeDestination(format) ||
           (!format.IsDV() && (IsBayerFormat(format) || IsRedFormat(format) || IsNV12Format(format)));
}

/// The first family that fits decides.
Result Route(const Conversion& conversion)
{
    using namespace moxmediatypes;
    const PixelFormat from = conversion.mSource.mFormat;
    const PixelFormat to = conversion.mDestination.mFormat;
    // Bayer and Red sources are recognised before any layout is looked at, so the layout they
    // report cannot send them to another family.
    if (IsBayerFormat(from))
        return ConvertBayer(conversion);
    if (IsRedFormat(from))
        return RedDebayer(conversion);
    if (from.Layout() == kPixelLayout_444 && to.Layout() == kPixelLayout_444)
        return Convert444(conversion);
    // One 4:2:2 side is enough to come here, so a pair without a kernel is refused by Convert422
    // and not by Route.
    if (from.Layout() == kPixelLayout_422 || to.Layout() == kPixelLayout_422)
        return Convert422(conversion);
    if (from.IsPlanar420())
        return ConvertFrom420(conversion);
    if (IsNV12Format(from))
        return ConvertFromNV12(conversion);
    return kResult_Unsupported;
}

} // namespace

Result PixelFormatConvert(const DevicePtr& device, const void* source, int sourceRowBytes, PixelFormat sourceFormat,
                          void* destination, int destinationRowBytes, PixelFormat destinationFormat, int width,
                          int height, moxmediatypes::RenderQuality quality, bool flipVertically,
                          const boost::shared_ptr<const moxcore::utility::RecycledMemory>& rawHeader)
{
    // This comes before the other checks, so an empty image succeeds even with null buffers or an
    // unusable device.
    if (IsEmpty(width, height))
        return kResult_Success;
    if (!IsUsable(device) || !source || !destination || !CanBeSource(sourceFormat) ||
        !CanBeDestination(destinationFormat))
        return kResult_Failure;
    // Because equal formats end here, Route only sees pairs that differ.
    if (sourceFormat == destinationFormat) {
        return FastDeviceMemcpy2D(device, source, sourceRowBytes, destination, destinationRowBytes, destinationFormat,
                                  width, height);
    }
    return Route({device,
                  {source, sourceRowBytes, sourceFormat},
                  {destination, destinationRowBytes, destinationFormat},
                  width,
                  height,
                  quality,
                  flipVertically,
                  rawHeader});
}

} // namespace ZV
