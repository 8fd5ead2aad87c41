/*
 * Blends an upper picture with a lower one into a destination, with one kernel for each blend
 * mode. The mode's number picks the kernel from a table built by a macro, so the order of the
 * macro's list has to follow the enumeration. Arguments are checked before any work is sent to the
 * device.
 */
#include "Zuraver/Composite.h"

#include "ImageProcessing/Amounts.h"
#include "ImageProcessing/Dispatch.h"
#include "Zuraver/KernelSupport/BlendMode.h"
#include "Zuraver/Memory.h"

#include <algorithm>
#include <cmath>

namespace ZV {
namespace {

// The mode Normal, for one, gets the kernel name BlendMode_Normal_Kernel.
#define ZV_BLEND_KERNEL(mode) {"Composite", "BlendMode_" #mode "_Kernel", kResult_Unsupported},
const CachedKernel kBlendKernels[] = {ZV_FOR_EACH_BLEND_MODE(ZV_BLEND_KERNEL)};
#undef ZV_BLEND_KERNEL

// Callers name a mode in the CPU renderer's enumeration, and the kernels in their own.
static_assert(int{QX_BlendMode_Normal} == kBlendMode_Normal && int{QX_BlendMode_Divide} == kBlendMode_Divide);

} // namespace

Result Composite(const DevicePtr& device, const void* upper, int upperRowBytes, const void* lower, int lowerRowBytes,
                 void* destination, int destinationRowBytes, PixelFormat format, int width, int height, float opacity,
                 QX_BlendMode blendMode, bool linearComposite, bool preserveAlpha)
{
    if (IsEmpty(width, height))
        return kResult_Success;
    if (const Result refusal =
            CheckOperands(device, format, width, height,
                          {{upper, upperRowBytes}, {lower, lowerRowBytes}, {destination, destinationRowBytes}}))
        return refusal;
    // This must precede the clamp, which lets NaN through. Infinity is refused as well, while 1.7
    // passes and becomes 1.
    if (!std::isfinite(opacity))
        return kResult_Failure;
    // Beyond these the modes' arithmetic leaves the range of the pictures.
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    // As size_t a negative mode turns into a huge number, so one comparison covers both ends of
    // the table.
    if (static_cast<size_t>(blendMode) >= std::size(kBlendKernels))
        return kResult_Unsupported;

    // Only in normal mode does an upper picture without opacity become a plain copy of the lower;
    // other modes still launch their kernels.
    if (blendMode == QX_BlendMode_Normal && IsNone(opacity))
        return FastDeviceMemcpy2D(device, lower, lowerRowBytes, destination, destinationRowBytes, format, width,
                                  height);
    return LaunchKernel(*device, kBlendKernels[blendMode], Cover(*device, width, height), upper, lower, destination,
                        PitchInPixels(upperRowBytes, format), PitchInPixels(lowerRowBytes, format),
                        PitchInPixels(destinationRowBytes, format), format, width, height, opacity, linearComposite,
                        preserveAlpha);
}

} // namespace ZV
