/*
 * Copies alpha between two images that may differ in size and format, using one kernel for packed
 * masks and another for unpacked ones. Both public functions put their arguments into two Side
 * values and call CopyAlpha, which checks the sides, picks the kernel and decides whose size the
 * launch covers.
 */
#include "Zuraver/Alpha.h"

#include "ImageProcessing/Dispatch.h"

namespace ZV {
namespace {

const CachedKernel kCopyPacked("CopyAlpha", "CopyAlphaKernel");
const CachedKernel kCopyUnpacked("CopyAlpha", "CopyDeepAlphaKernel");

enum class Mask
{
    kPacked,
    kUnpacked
};

struct Side
{
    Operand mOperand;
    PixelFormat mFormat;
    int mWidth;
    int mHeight;
};

Result CopyAlpha(const DevicePtr& device, Mask mask, const Side& from, const Side& to)
{
    // Only the destination is tested before the checks. An empty source still has to pass through
    // CheckOperands.
    if (IsEmpty(to.mWidth, to.mHeight))
        return kResult_Success;
    for (const Side& side : {from, to}) {
        if (const Result refusal = CheckOperands(device, side.mFormat, side.mWidth, side.mHeight, {side.mOperand}))
            return refusal;
    }
    // The kernels take one format for both buffers.
    if (from.mFormat.BytesPerPixel() != to.mFormat.BytesPerPixel())
        return kResult_Unsupported;

    const bool isPacked = mask == Mask::kPacked;
    // Work items run in no fixed order, so a packed copy within one buffer could read pixels that
    // another item has already overwritten. An unpacked copy within one buffer goes ahead.
    if (isPacked && from.mOperand.mBuffer == to.mOperand.mBuffer)
        return kResult_Failure;
    // A packed source sets the size of the launch, an unpacked copy takes it from the destination.
    // From 960 by 1080 to 1920 by 1080, the packed kernel covers 960 by 1080 and the unpacked one
    // 1920 by 1080.
    const Side& covered = isPacked ? from : to;
    // The destination is known not to be empty by now, so this only ends a packed copy whose
    // source is empty.
    if (IsEmpty(covered.mWidth, covered.mHeight))
        return kResult_Success;
    return LaunchKernel(*device, isPacked ? kCopyPacked : kCopyUnpacked,
                        Cover(*device, covered.mWidth, covered.mHeight), from.mOperand.mBuffer, to.mOperand.mBuffer,
                        PitchInPixels(from.mOperand.mRowBytes, from.mFormat), from.mWidth, from.mHeight,
                        PitchInPixels(to.mOperand.mRowBytes, to.mFormat), to.mFormat, to.mWidth, to.mHeight);
}

} // namespace

Result CopyPackedAlpha(const DevicePtr& device, const void* source, int sourceRowBytes, PixelFormat sourceFormat,
                       int sourceWidth, int sourceHeight, void* destination, int destinationRowBytes,
                       PixelFormat destinationFormat, int destinationWidth, int destinationHeight)
{
    return CopyAlpha(device, Mask::kPacked, {{source, sourceRowBytes}, sourceFormat, sourceWidth, sourceHeight},
                     {{destination, destinationRowBytes}, destinationFormat, destinationWidth, destinationHeight});
}

Result CopyUnpackedAlpha(const DevicePtr& device, const void* source, int sourceRowBytes, PixelFormat sourceFormat,
                         int sourceWidth, int sourceHeight, void* destination, int destinationRowBytes,
                         PixelFormat destinationFormat, int destinationWidth, int destinationHeight)
{
    return CopyAlpha(device, Mask::kUnpacked, {{source, sourceRowBytes}, sourceFormat, sourceWidth, sourceHeight},
                     {{destination, destinationRowBytes}, destinationFormat, destinationWidth, destinationHeight});
}

} // namespace ZV
