#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/PixelRGB.h"

/// The offsets count 16 bytes each, whatever the format. Source and destination must not overlap.
ZV_KERNEL(CopyMemory2DKernel, (const __global float4*, inSrc), (__global float4*, outDest), (int, inSrcPitch),
          (int, inSrcOffset), (int, inDestPitch), (int, inDestOffset), (DevicePixelFormat, inDeviceFormat),
          (int, inWidth), (int, inHeight), inXY)
{
    if (!IsInside(inXY, inWidth, inHeight))
        return;
    const float4 pixel = ReadPixel(inSrc + inSrcOffset, inSrcPitch, inDeviceFormat, inXY.x, inXY.y);
    WritePixel(pixel, outDest + inDestOffset, inDestPitch, inDeviceFormat, inXY.x, inXY.y);
}

/// The rectangles must not overlap.
ZV_KERNEL(CopyRectKernel, (const __global float4*, inSrc), (__global float4*, outDest), (int, inSrcPitch),
          (int, inDestPitch), (DevicePixelFormat, inDeviceFormat), (int, inSrcX), (int, inSrcY), (int, inDestX),
          (int, inDestY), (int, inDestWidth), (int, inDestHeight), inXY)
{
    if (!IsInside(inXY, inDestWidth, inDestHeight))
        return;
    const float4 pixel = ReadPixel(inSrc, inSrcPitch, inDeviceFormat, inSrcX + inXY.x, inSrcY + inXY.y);
    WritePixel(pixel, outDest, inDestPitch, inDeviceFormat, inDestX + inXY.x, inDestY + inXY.y);
}

#if ZV_HAS_IMAGE_OBJECTS
#include "MemoryImages.cl"
#endif
