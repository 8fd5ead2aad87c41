/*
 * Applies a gain to a picture, or hands it with a matte colour to the unpremultiply kernel. Both
 * functions accept an empty picture before they look at the buffers, then check the operands, so a
 * bad pitch is refused even where AlphaGain goes on to a fill or a copy instead of a launch.
 */
#include "Zuraver/Alpha.h"

#include "ImageProcessing/Amounts.h"
#include "ImageProcessing/Dispatch.h"
#include "Zuraver/Fills.h"
#include "Zuraver/Memory.h"

#include <cmath>

namespace ZV {
namespace {

const CachedKernel kAlphaGain("AlphaGain", "AlphaGainKernel");
const CachedKernel kUnpremultiply("AlphaGain", "UnpremultiplyKernel");

} // namespace

Result AlphaGain(const DevicePtr& device, const void* source, int sourceRowBytes, void* destination,
                 int destinationRowBytes, PixelFormat format, int width, int height, float gain)
{
    if (IsEmpty(width, height))
        return kResult_Success;
    if (const Result refusal = CheckOperands(device, format, width, height,
                                             {{source, sourceRowBytes}, {destination, destinationRowBytes}}))
        return refusal;
    // NaN fails both comparisons below and would otherwise reach the kernel.
    if (std::isnan(gain))
        return kResult_Failure;

    // Negative gains land here too, as does 0.000005, since 0.000005 - 0.000008 is below 0.
    if (IsNone(gain))
        return FillWithTransparentBlack(device, destination, destinationRowBytes, format, 0, 0, width, height);
    // A gain above 1 does not brighten: 1.5 copies the source, just as 1 does. The kernel is left
    // with gains strictly between the two ends.
    if (IsFull(gain))
        return FastDeviceMemcpy2D(device, source, sourceRowBytes, destination, destinationRowBytes, format, width,
                                  height);
    return LaunchKernel(*device, kAlphaGain, Cover(*device, width, height), source, destination,
                        PitchInPixels(sourceRowBytes, format), PitchInPixels(destinationRowBytes, format), format,
                        width, height, gain);
}

Result Unpremultiply(const DevicePtr& device, const void* source, int sourceRowBytes, void* destination,
                     int destinationRowBytes, PixelFormat format, int width, int height, const float4& matteColor)
{
    if (IsEmpty(width, height))
        return kResult_Success;
    if (const Result refusal = CheckOperands(device, format, width, height,
                                             {{source, sourceRowBytes}, {destination, destinationRowBytes}}))
        return refusal;
    return LaunchKernel(*device, kUnpremultiply, Cover(*device, width, height), source, destination,
                        PitchInPixels(sourceRowBytes, format), PitchInPixels(destinationRowBytes, format), format,
                        width, height, matteColor);
}

} // namespace ZV
