/*
 * Blurs a picture with up to two passes of a recursive Gaussian kernel, first down the columns and
 * then along the rows. GaussianBlur checks both pictures, works out coefficients for each
 * direction and puts the shared settings into a Blur, whose Filter and Copy each turn one Image
 * into another. A direction that is switched off becomes a centred copy, so source and destination
 * may differ in size. When both directions run, or a blur happens within one buffer, the first
 * step writes to a scratch picture that the second one reads.
 */
#include "ImageProcessing/Dispatch.h"
#include "ImageProcessing/RecursiveGaussian.h"
#include "Zuraver/Blur.h"
#include "Zuraver/Fills.h"
#include "Zuraver/Memory.h"

#include <tuple>

namespace ZV {
namespace {

constexpr const char* kModule = "GaussianBlur";
constexpr auto kPreference = CachePreference::kSharedMemory;
const CachedKernel kVerticalHalf(kModule, "VerticalRecursiveGaussianRGBAF16_kernel", kPreference);
const CachedKernel kVerticalFloat(kModule, "VerticalRecursiveGaussianRGBAF32_kernel", kPreference);
const CachedKernel kHorizontalHalf(kModule, "HorizontalRecursiveGaussianRGBAF16_kernel", kPreference);
const CachedKernel kHorizontalFloat(kModule, "HorizontalRecursiveGaussianRGBAF32_kernel", kPreference);

// The kernels' tiles are laid out for these.
constexpr dim3 kBlock = {32, 4, 1};
constexpr dim3 kLinesPerGroup = {32, 8, 1};

// A view of one picture that owns nothing. The pointer is const even for a target, so Copy casts
// that away before it writes.
struct Image
{
    const void* mBuffer;
    int mRowBytes;
    int mWidth;
    int mHeight;
};

/// What the steps of one blur have in common.
struct Blur
{
    Result Copy(const Image& from, const Image& to) const;
    Result Filter(QX_BlurDirection direction, const GaussianCoefficients& coefficients, const Image& from,
                  const Image& to) const;

    const DevicePtr& mDevice;
    PixelFormat mFormat;
    bool mRepeatEdgePixels;
    bool mLinearize;
};

/// Centres as the kernels do.
Result Blur::Copy(const Image& from, const Image& to) const
{
    const auto target = const_cast<void*>(to.mBuffer);
    // A target that is larger in either direction is cleared first, because the copy below touches
    // only the overlap. Clearing it afterwards would wipe the picture.
    if (to.mWidth > from.mWidth || to.mHeight > from.mHeight) {
        if (const Result failure =
                FillWithTransparentBlack(mDevice, target, to.mRowBytes, mFormat, 0, 0, to.mWidth, to.mHeight))
            return failure;
    }
    // The shift rounds down for negative differences too. From 103 to 100 columns, left is -2: the
    // copy starts at source column 2 and target column 0. From 100 to 103 columns, left is 1:
    // source column 0 lands in target column 1. Both copy 100 columns.
    const int left = (to.mWidth - from.mWidth) >> 1;
    const int top = (to.mHeight - from.mHeight) >> 1;
    return DeviceCopyRect(mDevice, from.mBuffer, from.mRowBytes, target, to.mRowBytes, mFormat, std::max(-left, 0),
                          std::max(-top, 0), std::max(left, 0), std::max(top, 0), std::min(from.mWidth, to.mWidth),
                          std::min(from.mHeight, to.mHeight));
}

Result Blur::Filter(QX_BlurDirection direction, const GaussianCoefficients& coefficients, const Image& from,
                    const Image& to) const
{
    const bool isVertical = direction == QX_BlurDirection_Vertical;
    const CachedKernel& kernel = IsHalfFloatHubFormat(mFormat) ? (isVertical ? kVerticalHalf : kHorizontalHalf)
                                                               : (isVertical ? kVerticalFloat : kHorizontalFloat);
    // Groups are counted only across the lines, since a recursive filter has to run along each
    // line as a whole. A target of 1920 by 1080 takes a grid of 60 by 1 for the vertical pass and
    // of 1 by 135 for the horizontal one.
    const dim3 grid = Cover(isVertical ? to.mWidth : 1, isVertical ? 1 : to.mHeight, kLinesPerGroup).mGrid;
    const auto launch = [&](auto... coefficient) {
        return LaunchKernel(*mDevice, kernel, {grid, kBlock}, from.mBuffer, to.mBuffer,
                            PitchInPixels(from.mRowBytes, mFormat), from.mWidth, from.mHeight,
                            PitchInPixels(to.mRowBytes, mFormat), to.mWidth, to.mHeight, mRepeatEdgePixels, mLinearize,
                            coefficient...);
    };
    // Spreads the coefficients into separate arguments behind the fixed ones, so their order in
    // the tuple has to match the kernel's parameters.
    return std::apply(launch, coefficients);
}

} // namespace

Result GaussianBlur(const DevicePtr& device, const void* source, int sourceRowBytes, int sourceWidth, int sourceHeight,
                    void* destination, int destinationRowBytes, int destinationWidth, int destinationHeight,
                    PixelFormat format, float sigmaX, float sigmaY, bool repeatEdgePixels, QX_BlurDirection direction,
                    bool linearize)
{
    if (IsEmpty(sourceWidth, sourceHeight) || IsEmpty(destinationWidth, destinationHeight))
        return kResult_Success;
    if (const Result refusal = CheckOperands(device, format, sourceWidth, sourceHeight, {{source, sourceRowBytes}}))
        return refusal;
    if (const Result refusal =
            CheckOperands(device, format, destinationWidth, destinationHeight, {{destination, destinationRowBytes}}))
        return refusal;

    const bool isBoth = direction == QX_BlurDirection_Both;
    // A sigma that is zero, negative or NaN fails this comparison and switches its direction off
    // without an error.
    const bool horizontal = (isBoth || direction == QX_BlurDirection_Horizontal) && sigmaX > 0;
    const bool vertical = (isBoth || direction == QX_BlurDirection_Vertical) && sigmaY > 0;
    // A direction that is off gets 0 in place of its sigma, so the caller's value for it has no
    // influence on the outcome.
    const auto alongRows = MakeGaussianCoefficients(horizontal ? sigmaX : 0);
    const auto alongColumns = MakeGaussianCoefficients(vertical ? sigmaY : 0);
    if (!alongRows || !alongColumns)
        return kResult_Failure;

    const Blur blur{device, format, repeatEdgePixels, linearize};
    const auto verticalStep = [&](const Image& from, const Image& to) {
        return vertical ? blur.Filter(QX_BlurDirection_Vertical, *alongColumns, from, to) : blur.Copy(from, to);
    };
    const auto horizontalStep = [&](const Image& from, const Image& to) {
        return horizontal ? blur.Filter(QX_BlurDirection_Horizontal, *alongRows, from, to) : blur.Copy(from, to);
    };
    const Image input{source, sourceRowBytes, sourceWidth, sourceHeight};
    const Image output{destination, destinationRowBytes, destinationWidth, destinationHeight};

    // With no blur to do, only an identical layout lets the call stop early. One buffer with two
    // different sizes still has to be centred by way of the scratch picture.
    const bool isSameImage = source == destination && sourceRowBytes == destinationRowBytes &&
                             sourceWidth == destinationWidth && sourceHeight == destinationHeight;
    if (!horizontal && !vertical && isSameImage)
        return kResult_Success;
    // A pass reads its input a second time after writing, so a blur in place always takes both steps.
    if (!(horizontal && vertical) && source != destination)
        return vertical ? verticalStep(input, output) : horizontalStep(input, output);

    // Sized for the destination, so the vertical step does all the centring and the horizontal one
    // works between equal sizes. The cast keeps the product from overflowing an int.
    const auto scratch = AllocateScratchBuffer(*device, static_cast<size_t>(destinationRowBytes) * destinationHeight);
    if (!scratch)
        return kResult_OutOfMemory;
    const Image between{scratch.get(), destinationRowBytes, destinationWidth, destinationHeight};
    if (const Result failure = verticalStep(input, between))
        return failure;
    return horizontalStep(between, output);
}

} // namespace ZV
