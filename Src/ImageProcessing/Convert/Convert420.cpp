#include "ImageProcessing/CachedTexture.h"
#include "ImageProcessing/Convert/Conversion.h"

#include <moxmediatypes/PixelFormatSize.h>

namespace ZV {
namespace {

constexpr const char* kModule = "PixelFormatConvert_420";

#define ZV_ROW(format, descriptor)                                                                                     \
    ZV_FORMAT_KERNEL(moxmediatypes::kPixelFormat_##format, kModule, ZV_TO_HUB_KERNEL(format))
const FormatKernel kKernels[] = {ZV_420_FORMATS(ZV_ROW)};
#undef ZV_ROW

/// The planes, in the order of GetPlaneLayout.
enum PlaneIndex : size_t
{
    kLumaPlane,
    kCbPlane,
    kCrPlane,
};

/// The textures, in the order of the kernels' parameters.
enum View
{
    kY,
    kFrameU,
    kFrameV,
    kUpperU,
    kUpperV,
    kLowerU,
    kLowerV,
    kViewCount
};

/// The rows of a plane that a texture sees: mFirstRow, and every mRowStep-th after it.
struct PlaneView
{
    CachedTexture mTexture;
    PlaneIndex mPlane;
    int mFirstRow;
    int mRowStep;
};

const PlaneView kViews[kViewCount] = {
    {{kModule, "inYPlaneTexture", kTextureFilter_Point}, kLumaPlane, 0, 1},
    {{kModule, "inFrameCodedUPlaneTexture", kTextureFilter_Linear}, kCbPlane, 0, 1},
    {{kModule, "inFrameCodedVPlaneTexture", kTextureFilter_Linear}, kCrPlane, 0, 1},
    {{kModule, "inUpperUPlaneTexture", kTextureFilter_Linear}, kCbPlane, 0, 2},
    {{kModule, "inUpperVPlaneTexture", kTextureFilter_Linear}, kCrPlane, 0, 2},
    {{kModule, "inLowerUPlaneTexture", kTextureFilter_Linear}, kCbPlane, 1, 2},
    {{kModule, "inLowerVPlaneTexture", kTextureFilter_Linear}, kCrPlane, 1, 2},
};

/// Each sample is a byte, and the plane's rows are as long as it has samples. A field's view of a plane with an odd
/// number of rows has one more row in the upper field than in the lower.
Result BindView(const Conversion& conversion, const PlaneView& view, const moxmediatypes::Plane& plane,
                Texture& texture)
{
    const int rowBytes = static_cast<int>(plane.mRowBytes);
    const int rows = (static_cast<int>(plane.mRows) - view.mFirstRow + view.mRowStep - 1) / view.mRowStep;
    const TextureSource source{conversion.mSource.mBuffer,
                               rowBytes * view.mRowStep,
                               rowBytes,
                               rows,
                               conversion.mSource.mFormat,
                               static_cast<int>(plane.mOffset) + view.mFirstRow * rowBytes};
    return view.mTexture.Bind(conversion.mDevice, texture, source, TextureOrigin::kMayBeOffset);
}

} // namespace

Result ConvertFrom420(const Conversion& conversion)
{
    Device& device = *conversion.mDevice;
    const PixelFormat format = conversion.mSource.mFormat;
    const ConversionSide& destination = conversion.mDestination;
    const CachedKernel* kernel = FindFormatKernel(kKernels, format);
    if (!kernel)
        return kResult_Unsupported;
    if (const Result refusal = CheckHubSide(conversion, destination))
        return refusal;
    const int fields = format.IsFieldCoded() ? 2 : 1;
    const auto planes = moxmediatypes::GetPlaneLayout(format, conversion.mWidth, conversion.mHeight);
    // Every picture has a chroma sample, but the second field of one of one or two lines has none.
    if (planes[kCbPlane].mRows < static_cast<uint64_t>(fields) || planes.back().End() > INT32_MAX)
        return kResult_Failure;
    if (!kernel->Find(device))
        return kernel->WhenMissing();

    std::array<Texture, kViewCount> bound;
    for (size_t i = kY; i < kViewCount; ++i) {
        const PlaneView& view = kViews[i];
        if (i != kY && view.mRowStep != fields)
            bound[i] = bound[kY]; // The kernel does not read it, but OpenCL wants an image.
        else if (const Result failure = BindView(conversion, view, planes[view.mPlane], bound[i]))
            return failure;
    }
    return LaunchKernel(device, *kernel, Cover(device, conversion.mWidth, conversion.mHeight), bound[kY],
                        bound[kFrameU], bound[kFrameV], bound[kUpperU], bound[kUpperV], bound[kLowerU], bound[kLowerV],
                        destination.mBuffer, bound[kY].mOffset, bound[kFrameU].mOffset, bound[kFrameV].mOffset,
                        bound[kUpperU].mOffset, bound[kUpperV].mOffset, bound[kLowerU].mOffset, bound[kLowerV].mOffset,
                        destination.Pitch(), destination.mFormat, conversion.mWidth, conversion.mHeight);
}

} // namespace ZV
