#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/PixelRGB.h"

ZV_KERNEL(FillWithColorKernel, (__global float4*, outImage), (int, inPitch), (DevicePixelFormat, inDeviceFormat),
          (int, inOffsetX), (int, inOffsetY), (int, inWidth), (int, inHeight), (float4, inColor), inXY)
{
    if (!IsInside(inXY, inWidth, inHeight))
        return;
    WritePixel(inColor, outImage, inPitch, inDeviceFormat, inXY.x + inOffsetX, inXY.y + inOffsetY);
}
