#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/PixelRGB.h"

ZV_KERNEL(FieldReverseKernel, (const __global float4*, inSrcImage), (__global float4*, inDestImage), (int, inSrcPitch),
          (int, inDestPitch), (DevicePixelFormat, inDeviceFormat), (int, inWidth), (int, inHeight), inXY)
{
    if (!IsInside(inXY, inWidth, inHeight))
        return;
    const float4 pixel = ReadPixel(inSrcImage, inSrcPitch, inDeviceFormat, inXY.x, max((int)inXY.y - 1, 0));
    WritePixel(pixel, inDestImage, inDestPitch, inDeviceFormat, inXY.x, inXY.y);
}
