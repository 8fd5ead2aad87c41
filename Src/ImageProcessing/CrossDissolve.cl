#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/WeightedSum.h"

ZV_INLINE float4 Dissolve4(float4 first, float4 second, float dissolve, int linear)
{
    const float firstAlpha = first.w * dissolve;
    const float secondAlpha = second.w * (1.0f - dissolve);
    if (fIsLessThanOrEqual(first.w, 0.0f))
        return WithAlpha4(second, secondAlpha);
    if (fIsLessThanOrEqual(second.w, 0.0f))
        return WithAlpha4(first, firstAlpha);

    const bool isSameAlpha = fIsEqual(first.w, second.w);
    const float alpha = isSameAlpha ? first.w : firstAlpha + secondAlpha;
    const float share = isSameAlpha ? dissolve : fdividef(firstAlpha, alpha);
    return WithAlpha4(WeightedSum4(first, share, second, 1.0f - share, linear), alpha);
}

ZV_KERNEL(CrossDissolveKernel, (const __global float4*, inSrc0), (const __global float4*, inSrc1),
          (__global float4*, outDest), (int, inSrcPitch0), (int, inSrcPitch1), (int, inDestPitch),
          (DevicePixelFormat, inDeviceFormat), (int, inWidth), (int, inHeight), (float, inDissolve),
          (int, inProcessInLinearColor), inXY)
{
    if (!IsInside(inXY, inWidth, inHeight))
        return;
    const float4 first = ReadPixel(inSrc0, inSrcPitch0, inDeviceFormat, inXY.x, inXY.y);
    const float4 second = ReadPixel(inSrc1, inSrcPitch1, inDeviceFormat, inXY.x, inXY.y);
    WritePixel(Dissolve4(first, second, inDissolve, inProcessInLinearColor), outDest, inDestPitch, inDeviceFormat,
               inXY.x, inXY.y);
}
