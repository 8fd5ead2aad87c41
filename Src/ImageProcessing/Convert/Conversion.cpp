/*
 * Holds the checks and table searches that format converters share. The checks tell an unsupported
 * format from a picture that does not fit its rows, and the searches pick a kernel by the format
 * on the side opposite the hub.
 */
#include "ImageProcessing/Convert/Conversion.h"

namespace ZV {

Result CheckHubSide(const Conversion& conversion, const ConversionSide& side)
{
    if (!IsHubFormat(side.mFormat))
        return kResult_Unsupported;
    return CheckOperands(conversion.mDevice, side.mFormat, conversion.mWidth, conversion.mHeight,
                         {{side.mBuffer, side.mRowBytes}});
}

Result CheckPackedSides(const Conversion& conversion)
{
    for (const ConversionSide& side : {conversion.mSource, conversion.mDestination}) {
        // Only a hub side must have pixels that the device's kernels can handle; another format is
        // judged by its elements and rows alone.
        if (IsHubFormat(side.mFormat) && !HasKernelPixels(*conversion.mDevice, side.mFormat))
            return kResult_Unsupported;
        if (!IsAddressable({side.mBuffer, side.mRowBytes}, BytesPerElement(side.mFormat),
                           ElementsInRow(conversion.mWidth, side.mFormat), conversion.mHeight))
            return kResult_Failure;
    }
    return kResult_Success;
}

const CachedKernel* FindFormatKernel(std::span<const FormatKernel> table, PixelFormat format)
{
    const auto row = std::ranges::find(table, format, &FormatKernel::mFormat);
    return row == table.end() ? nullptr : &row->mKernel;
}

const CachedKernel* FindFormatKernel(std::span<const FormatKernel> toHub, std::span<const FormatKernel> fromHub,
                                     const Conversion& conversion)
{
    // The destination decides first: with hub formats on both sides only toHub is searched, and a
    // miss there gives null without a look at fromHub.
    if (IsHubFormat(conversion.mDestination.mFormat))
        return FindFormatKernel(toHub, conversion.mSource.mFormat);
    if (IsHubFormat(conversion.mSource.mFormat))
        return FindFormatKernel(fromHub, conversion.mDestination.mFormat);
    return nullptr;
}

} // namespace ZV
