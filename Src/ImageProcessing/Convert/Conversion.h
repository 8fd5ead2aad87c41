// What PixelFormatConvert hands to the converter of each family of formats, and what the converters share.
#pragma once

#include "ImageProcessing/Dispatch.h"
#include "ImageProcessing/PixelFormatConvert_Formats.h"
#include "Zuraver/PixelFormatConvert.h"

#include <boost/preprocessor/stringize.hpp>
#include <moxmediatypes/PixelFormats.h>

namespace ZV {

struct ConversionSide
{
    const void* mBuffer = nullptr;
    int mRowBytes = 0;
    PixelFormat mFormat;

    /// Only once the side has passed its checks.
    int Pitch() const { return PitchInPixels(mRowBytes, mFormat); }
};

/// The arguments of one call. The device has a context, neither buffer is null and the picture is not empty; the
/// pitches, and whether the pair of formats has a kernel, are for the converter to check.
struct Conversion
{
    DevicePtr mDevice;
    ConversionSide mSource;
    ConversionSide mDestination;
    int mWidth = 0;
    int mHeight = 0;
    moxmediatypes::RenderQuality mQuality = moxmediatypes::kRenderQuality_Invalid;
    bool mFlipVertically = false;
    boost::shared_ptr<const moxcore::utility::RecycledMemory> mRawHeader;
};

Result Convert444(const Conversion& conversion);
Result Convert422(const Conversion& conversion);
Result ConvertFrom420(const Conversion& conversion);
Result ConvertFromNV12(const Conversion& conversion);
Result ConvertBayer(const Conversion& conversion);
Result RedDebayer(const Conversion& conversion);

/// kResult_Unsupported unless the side has a hub format that the device can address, and kResult_Failure unless its
/// rows hold the picture.
Result CheckHubSide(const Conversion& conversion, const ConversionSide& side);

/// The checks of a conversion between the hub and another format that is rows of elements, in either direction.
Result CheckPackedSides(const Conversion& conversion);

/// A row of a converter's table: the format that is not the hub, and its kernel.
struct FormatKernel
{
    PixelFormat mFormat;
    CachedKernel mKernel;
};

/// `kernel` is ZV_TO_HUB_KERNEL(...) or ZV_FROM_HUB_KERNEL(...).
#define ZV_FORMAT_KERNEL(format, module, kernel) {format, {module, BOOST_PP_STRINGIZE(kernel), kResult_Unsupported}},

/// Null when the table lacks the format.
const CachedKernel* FindFormatKernel(std::span<const FormatKernel> table, PixelFormat format);

/// The kernel of `toHub` for a hub destination, or of `fromHub` for a hub source; null when there is none.
const CachedKernel* FindFormatKernel(std::span<const FormatKernel> toHub, std::span<const FormatKernel> fromHub,
                                     const Conversion& conversion);

} // namespace ZV
