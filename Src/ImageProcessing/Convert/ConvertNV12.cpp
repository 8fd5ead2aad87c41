/*
 * Converts NV12 images to the hub format with a CUDA kernel that reads both planes through a
 * single texture. The source format picks the kernel, and the plane layout gives the size of the
 * texture, which is bound to the source buffer just before the launch. Other frameworks are
 * unsupported.
 */
#include "ImageProcessing/CachedTexture.h"
#include "ImageProcessing/Convert/Conversion.h"

#include <moxmediatypes/PixelFormatSize.h>

namespace ZV {
namespace {

constexpr const char* kModule = "PixelFormatConvert_NV12";
constexpr int kSamplesPerTexel = 2;

#define ZV_ROW(format, descriptor) ZV_FORMAT_KERNEL(kPixelFormat_##format, kModule, ZV_NV12_KERNEL(format))
const FormatKernel kKernels[] = {ZV_NV12_SOURCES(ZV_ROW)};
#undef ZV_ROW

const CachedTexture kTexture(kModule, "inTexture", kTextureFilter_Linear);

/// A field format differs from its frame twin only in its name.
bool IsFieldFormat(PixelFormat format)
{
    return format == kPixelFormat_NV12_FIELD_601 || format == kPixelFormat_NV12_FIELD_601_FullRange ||
           format == kPixelFormat_NV12_FIELD_709 || format == kPixelFormat_NV12_FIELD_709_FullRange;
}

} // namespace

Result ConvertFromNV12(const Conversion& conversion)
{
    Device& device = *conversion.mDevice;
    const PixelFormat format = conversion.mSource.mFormat;
    const ConversionSide& destination = conversion.mDestination;
    const CachedKernel* kernel = FindFormatKernel(kKernels, format);
    if (!kernel || device.GetFramework() != kDeviceFramework_CUDA)
        return kResult_Unsupported;
    if (const Result refusal = CheckHubSide(conversion, destination))
        return refusal;

    const auto planes = moxmediatypes::GetPlaneLayout(format, conversion.mWidth, conversion.mHeight);
    const int fields = IsFieldFormat(format) ? 2 : 1;
    const int chromaRows = static_cast<int>(planes[1].mRows);
    // Each field needs at least one chroma row, so a field format with a single chroma row is
    // refused.
    if (chromaRows < fields)
        return kResult_Failure;

    // Fields are not viewed side by side, since the chroma rows may be odd in number.
    const int rowBytes = static_cast<int>(planes[0].mRowBytes);
    const int pairs = rowBytes / kSamplesPerTexel;
    // The chroma rows are taken to follow the luma rows directly, at the same row length. With
    // luma rows of 1920 bytes, 1080 of them and 540 chroma rows, the texture is 960 texels wide
    // and 1620 rows high.
    const int rows = static_cast<int>(planes[0].mRows) + chromaRows;
    Texture texture;
    if (const Result failure =
            kTexture.Bind(conversion.mDevice, texture,
                          {conversion.mSource.mBuffer, rowBytes, pairs, rows, format, 0, kSamplesPerTexel}))
        return failure;
    // A work item stands for a pair of samples across. Down the image, a field format launches
    // half the rows, rounded up, so 1081 rows give (1081 + 1) / 2 = 541, while a frame format
    // launches all of them.
    return LaunchKernel(device, *kernel, Cover(device, pairs, (conversion.mHeight + fields - 1) / fields), texture,
                        destination.mBuffer, destination.Pitch(), destination.mFormat, conversion.mWidth,
                        conversion.mHeight);
}

} // namespace ZV
