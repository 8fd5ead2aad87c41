/*
 * Blurs an image of one value per pixel with a recursive Gaussian in two passes. The first filters
 * the columns from the buffer into a scratch buffer, the second filters the rows from there into
 * the destination, or back into the buffer if there is none. All of these share one pitch,
 * rowBytes.
 */
#include "ImageProcessing/Dispatch.h"
#include "ImageProcessing/RecursiveGaussian.h"
#include "Zuraver/Blur.h"

#include <tuple>

namespace ZV {
namespace {

const CachedKernel kVertical("SingleChannelBlur", "VerticalRecursiveGaussianGray_kernel");
const CachedKernel kHorizontal("SingleChannelBlur", "HorizontalRecursiveGaussianGray_kernel");

constexpr dim3 kVerticalBlock = {32, 1, 1};

// The horizontal kernel's tile is laid out for these.
constexpr dim3 kHorizontalBlock = {32, 8, 1};
// Used only to count groups: 1080 rows make 34, the last one partly filled. The launch then takes
// kHorizontalBlock as its block.
constexpr dim3 kRowsPerGroup = {1, 32, 1};

constexpr int kComponentsPerPixel = 4;

} // namespace

Result SingleChannelBlur(const DevicePtr& device, void* buffer, int rowBytes, PixelFormat format, int width, int height,
                         float sigmaX, float sigmaY, bool holdEdge, void* destination)
{
    if (IsEmpty(width, height))
        return kResult_Success;
    if (!IsUsable(device))
        return kResult_Failure;
    if (!HasKernelPixels(*device, format))
        return kResult_Unsupported;
    // The format describes four components, but the image has one. A format of 16 bytes per pixel
    // means values of 4 bytes, and 7680 bytes per row a pitch of 1920 values.
    const int valueBytes = format.BytesPerPixel() / kComponentsPerPixel;
    const auto alongRows = MakeGaussianCoefficients(sigmaX);
    const auto alongColumns = MakeGaussianCoefficients(sigmaY);
    if (!IsAddressable({buffer, rowBytes}, valueBytes, width, height) || !alongRows || !alongColumns)
        return kResult_Failure;

    // The cast makes the product a size_t, which an int could not hold for a large image.
    const auto scratch = AllocateScratchBuffer(*device, static_cast<size_t>(rowBytes) * height);
    if (!scratch)
        return kResult_OutOfMemory;

    // The kernels take the target before the source, the reverse of this lambda's parameters.
    const auto filter = [&](const CachedKernel& kernel, const LaunchShape& shape,
                            const GaussianCoefficients& coefficients, const void* from, void* to) {
        const auto launch = [&](auto... coefficient) {
            return LaunchKernel(*device, kernel, shape, to, from, width, height, rowBytes / valueBytes, format,
                                coefficient..., holdEdge ? 1.0f : 0.0f);
        };
        // Spreads the tuple of coefficients into separate kernel arguments.
        return std::apply(launch, coefficients);
    };
    if (const Result failure = filter(kVertical, Cover(width, 1, kVerticalBlock), *alongColumns, buffer, scratch.get()))
        return failure;
    // Writing over the buffer is possible because this pass reads only the scratch copy.
    return filter(kHorizontal, {Cover(1, height, kRowsPerGroup).mGrid, kHorizontalBlock}, *alongRows, scratch.get(),
                  destination ? destination : buffer);
}

} // namespace ZV
