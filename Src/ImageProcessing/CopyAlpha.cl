#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/PixelRGB.h"

/// One work item for each source pixel.
ZV_KERNEL(CopyAlphaKernel, (const __global float4*, inAlphaSrc), (__global float4*, outDest), (int, inAlphaSrcPitch),
          (int, inSrcWidth), (int, inSrcHeight), (int, inDestPitch), (DevicePixelFormat, inDeviceFormat),
          (int, inDstWidth), (int, inDstHeight), inXY)
{
    if (!IsInside(inXY, inSrcWidth, min(inSrcHeight, inDstHeight)))
        return;
    float4 samples = ReadPixel(inAlphaSrc, inAlphaSrcPitch, inDeviceFormat, inXY.x, inXY.y);
    const int left = 4 * (int)inXY.x;
    for (int x = left; x < min(left + 4, inDstWidth); ++x) {
        WritePixel(make_float4(0.0f, 0.0f, 0.0f, samples.x), outDest, inDestPitch, inDeviceFormat, x, inXY.y);
        samples = samples.yzwx;
    }
}

ZV_KERNEL(CopyDeepAlphaKernel, (const __global float4*, inAlphaSrc), (__global float4*, outDest),
          (int, inAlphaSrcPitch), (int, inSrcWidth), (int, inSrcHeight), (int, inDestPitch),
          (DevicePixelFormat, inDeviceFormat), (int, inDstWidth), (int, inDstHeight), inXY)
{
    if (!IsInside(inXY, inDstWidth, inDstHeight))
        return;
    float4 pixel = 0.0f;
    if (IsInside(inXY, inSrcWidth, inSrcHeight))
        pixel.w = ReadPixel(inAlphaSrc, inAlphaSrcPitch, inDeviceFormat, inXY.x, inXY.y).w;
    WritePixel(pixel, outDest, inDestPitch, inDeviceFormat, inXY.x, inXY.y);
}
