#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/PixelRGB.h"

ZV_KERNEL(ReduceBitDepthKernel, (const __global float4*, inSrc), (__global float4*, outDest), (int, inSrcPitch),
          (int, inDestPitch), (DevicePixelFormat, inDeviceFormat), (int, inWidth), (int, inHeight),
          (int, inShouldClamp), (int, inBitDepthRange), inXY)
{
    if (!IsInside(inXY, inWidth, inHeight))
        return;
    float4 pixel = ReadPixel(inSrc, inSrcPitch, inDeviceFormat, inXY.x, inXY.y);
    if (inShouldClamp)
        pixel = saturate(pixel);
    if (inBitDepthRange != 0)
        pixel = floor(pixel * (float)inBitDepthRange + 0.5f) / (float)inBitDepthRange;
    WritePixel(pixel, outDest, inDestPitch, inDeviceFormat, inXY.x, inXY.y);
}
