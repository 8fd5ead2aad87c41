/*
 * Converts between the hub format and the 4:2:2 formats by launching one kernel taken from two
 * tables, one for each direction. The kernel is looked up first, so a pair of formats that has
 * none is unsupported whatever its buffers look like.
 */
#include "ImageProcessing/Convert/Conversion.h"

namespace ZV {
namespace {

/// Neighbouring work items read the same memory, which is what the L1 cache is for.
#define ZV_ROW(format, kernel)                                                                                         \
    {moxmediatypes::kPixelFormat_##format,                                                                             \
     {"PixelFormatConvert_422", BOOST_PP_STRINGIZE(kernel), CachePreference::kL1, kResult_Unsupported}},
#define ZV_TO_HUB(format, ...) ZV_ROW(format, ZV_TO_HUB_KERNEL(format))
#define ZV_FROM_HUB(format, ...) ZV_ROW(format, ZV_FROM_HUB_KERNEL(format))

const FormatKernel kToHub[] = {ZV_422_INTEGER_FORMATS(ZV_TO_HUB) ZV_422_FLOAT_FORMATS(ZV_TO_HUB)};
// The float formats have no row here, so a conversion from the hub to one of them finds no kernel.
const FormatKernel kFromHub[] = {ZV_422_INTEGER_FORMATS(ZV_FROM_HUB)};

} // namespace

Result Convert422(const Conversion& conversion)
{
    const CachedKernel* kernel = FindFormatKernel(kToHub, kFromHub, conversion);
    if (!kernel)
        return kResult_Unsupported;
    if (const Result refusal = CheckPackedSides(conversion))
        return refusal;

    Device& device = *conversion.mDevice;
    const ConversionSide& source = conversion.mSource;
    const ConversionSide& destination = conversion.mDestination;
    // The launch is sized by the elements in a row of the side that is not the hub, in either
    // direction. The kernel itself still gets the width in pixels.
    const PixelFormat subsampled = IsHubFormat(source.mFormat) ? destination.mFormat : source.mFormat;
    return LaunchKernel(device, *kernel,
                        Cover(device, ElementsInRow(conversion.mWidth, subsampled), conversion.mHeight), source.mBuffer,
                        destination.mBuffer, source.Pitch(), source.mFormat, destination.Pitch(), destination.mFormat,
                        conversion.mWidth, conversion.mHeight);
}

} // namespace ZV
