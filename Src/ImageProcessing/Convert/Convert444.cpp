/*
 * Converts between the hub and the other 4:4:4 formats by picking a kernel from a to-hub or a
 * from-hub table and launching it over the whole image. RGB and YCbCr kernels come from separate
 * modules, and the format of each table row decides which. A vertical flip on CUDA is a change to
 * the source that the kernel is given: it starts at the last row and has a negative pitch.
 */
#include "ImageProcessing/Convert/Conversion.h"

namespace ZV {
namespace {

constexpr const char* kRGBModule = "PixelFormatConvert_444";
constexpr const char* kYUVModule = "PixelFormatConvert_444_YUV";

constexpr const char* ModuleOf(PixelFormat format)
{
    return format.IsYCbCr() ? kYUVModule : kRGBModule;
}

#define ZV_ROW(format, kernel) ZV_FORMAT_KERNEL(format, ModuleOf(format), kernel)
#define ZV_TO_HUB(format, ...) ZV_ROW(moxmediatypes::kPixelFormat_##format, ZV_TO_HUB_KERNEL(format))
#define ZV_FROM_HUB(format, ...) ZV_ROW(moxmediatypes::kPixelFormat_##format, ZV_FROM_HUB_KERNEL(format))
#define ZV_TO_HDR(format, ...) ZV_ROW(kPixelFormat_##format, ZV_FROM_HUB_KERNEL(format))
#define ZV_444_FORMATS(X) ZV_HUB_FORMAT(X) ZV_444_RGB_FORMATS(X) ZV_444_YUV_FORMATS(X)

const FormatKernel kToHub[] = {ZV_444_FORMATS(ZV_TO_HUB)};
// The HDR formats stand only in this table, so kToHub offers no kernel for reading one.
const FormatKernel kFromHub[] = {ZV_444_FORMATS(ZV_FROM_HUB) ZV_HDR_FORMATS(ZV_TO_HDR)};

const CachedKernel* ChooseKernel(const Conversion& conversion)
{
    // With a hub format on both sides there is no other format to search by, so the hub's own row
    // is asked for directly.
    if (IsHubFormat(conversion.mSource.mFormat) && IsHubFormat(conversion.mDestination.mFormat))
        return FindFormatKernel(kToHub, moxmediatypes::kPixelFormat_BGRA_4444_32f);
    return FindFormatKernel(kToHub, kFromHub, conversion);
}

/// Only where a buffer is an address.
ConversionSide UpsideDown(const ConversionSide& side, int height)
{
    // With 1080 rows of 7680 bytes the start moves by 1079 * 7680 = 8286720 bytes, and steps of
    // -7680 then lead back to the first row. The row count is widened before the multiplication.
    const ptrdiff_t lastRow = ptrdiff_t{height - 1} * side.mRowBytes;
    return {static_cast<const std::byte*>(side.mBuffer) + lastRow, -side.mRowBytes, side.mFormat};
}

} // namespace

Result Convert444(const Conversion& conversion)
{
    const CachedKernel* kernel = ChooseKernel(conversion);
    if (!kernel)
        return kResult_Unsupported;
    // The sides are checked as they were passed in, before UpsideDown negates the source's pitch.
    if (const Result refusal = CheckPackedSides(conversion))
        return refusal;

    // The OpenCL kernels flip by themselves.
    Device& device = *conversion.mDevice;
    const bool readsUpwards = conversion.mFlipVertically && device.GetFramework() == kDeviceFramework_CUDA;
    const ConversionSide source =
        readsUpwards ? UpsideDown(conversion.mSource, conversion.mHeight) : conversion.mSource;
    const ConversionSide& destination = conversion.mDestination;
    return LaunchKernel(device, *kernel, Cover(device, conversion.mWidth, conversion.mHeight), source.mBuffer,
                        destination.mBuffer, source.Pitch(), source.mFormat, destination.Pitch(), destination.mFormat,
                        conversion.mWidth, conversion.mHeight, conversion.mFlipVertically);
}

} // namespace ZV
