#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/PixelUtils.h"

ZV_KERNEL(AlphaGainKernel, (const __global float4*, inSrc), (__global float4*, outDest), (int, inSrcPitch),
          (int, inDestPitch), (DevicePixelFormat, inDeviceFormat), (int, inWidth), (int, inHeight),
          (float, inAlphaGain), inXY)
{
    if (!IsInside(inXY, inWidth, inHeight))
        return;
    const float4 pixel = ReadPixel(inSrc, inSrcPitch, inDeviceFormat, inXY.x, inXY.y);
    WritePixel(WithAlpha4(pixel, pixel.w * inAlphaGain), outDest, inDestPitch, inDeviceFormat, inXY.x, inXY.y);
}

ZV_KERNEL(UnpremultiplyKernel, (const __global float4*, inSrc), (__global float4*, outDest), (int, inSrcPitch),
          (int, inDestPitch), (DevicePixelFormat, inDeviceFormat), (int, inWidth), (int, inHeight),
          (float4, inAlphaMatteColor), inXY)
{
    if (!IsInside(inXY, inWidth, inHeight))
        return;
    const float4 pixel = ReadPixel(inSrc, inSrcPitch, inDeviceFormat, inXY.x, inXY.y);
    const float4 overBlack = saturate(pixel - inAlphaMatteColor * (1.0f - saturate(pixel.w)));
    WritePixel(Unpremultiply4(WithAlpha4(overBlack, pixel.w)), outDest, inDestPitch, inDeviceFormat, inXY.x, inXY.y);
}
