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
    size_t mPlane;
    int mFirstRow;
    int mRowStep;
};

const PlaneView kViews[kViewCount] = {
    {{kModule, "inYPlaneTexture", kTextureFilter_Point}, 0, 0, 1},
    {{kModule, "inFrameCodedUPlaneTexture", kTextureFilter_Linear}, 1, 0, 1},
    {{kModule, "inFrameCodedVPlaneTexture", kTextureFilter_Linear}, 2, 0, 1},
    {{kModule, "inUpperUPlaneTexture", kTextureFilter_Linear}, 1, 0, 2},
    {{kModule, "inUpperVPlaneTexture", kTextureFilter_Linear}, 2, 0, 2},
    {{kModule, "inLowerUPlaneTexture", kTextureFilter_Linear}, 1, 1, 2},
    {{kModule, "inLowerVPlaneTexture", kTextureFilter_Linear}, 2, 1, 2},
};

Result BindView(const Conversion& conversion, const PlaneView& view, const moxmediatypes::Plane& plane,
                Texture& texture)
{
    const int subsampling = view.mPlane == 0 ? 1 : 2;
    const int rowBytes = static_cast<int>(plane.mRowBytes);
    const TextureSource source{
        conversion.mSource.mBuffer,      rowBytes * view.mRowStep,
        conversion.mWidth / subsampling, conversion.mHeight / subsampling / view.mRowStep,
        conversion.mSource.mFormat,      static_cast<int>(plane.mOffset) + view.mFirstRow * rowBytes};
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
    if (IsEmpty(conversion.mWidth / 2, conversion.mHeight / 2 / fields) || planes.back().End() > INT32_MAX)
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
