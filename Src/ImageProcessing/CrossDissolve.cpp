/*
 * Mixes two images of one format and size into a destination, where `dissolve` is the share of the
 * first image. Amounts at either end need no mixing and become a plain copy, so the kernel runs
 * only for those in between.
 */
#include "Zuraver/Composite.h"

#include "ImageProcessing/Amounts.h"
#include "ImageProcessing/Dispatch.h"
#include "Zuraver/Memory.h"

#include <cmath>

namespace ZV {
namespace {

const CachedKernel kCrossDissolve("CrossDissolve", "CrossDissolveKernel");

} // namespace

Result CrossDissolve(const DevicePtr& device, const void* first, const void* second, void* destination,
                     int firstRowBytes, int secondRowBytes, int destinationRowBytes, PixelFormat format, int width,
                     int height, float dissolve, bool processInLinearColor)
{
    if (IsEmpty(width, height))
        return kResult_Success;
    if (const Result refusal =
            CheckOperands(device, format, width, height,
                          {{first, firstRowBytes}, {second, secondRowBytes}, {destination, destinationRowBytes}}))
        return refusal;
    // Comparisons with NaN are false, so the range tests below could not sort it and it might
    // reach the kernel.
    if (std::isnan(dissolve))
        return kResult_Failure;

    // When both inputs are the same buffer, any mix gives that image back, so the amount no longer
    // matters.
    if (IsNone(dissolve) || first == second)
        return FastDeviceMemcpy2D(device, second, secondRowBytes, destination, destinationRowBytes, format, width,
                                  height);
    if (IsFull(dissolve))
        return FastDeviceMemcpy2D(device, first, firstRowBytes, destination, destinationRowBytes, format, width,
                                  height);
    return LaunchKernel(*device, kCrossDissolve, Cover(*device, width, height), first, second, destination,
                        PitchInPixels(firstRowBytes, format), PitchInPixels(secondRowBytes, format),
                        PitchInPixels(destinationRowBytes, format), format, width, height, dissolve,
                        processInLinearColor);
}

} // namespace ZV
