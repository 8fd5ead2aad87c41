#include "Zuraver/KernelSupport/Composite.h"
#include "Zuraver/KernelSupport/KernelWrapper.h"

#define ZV_BLEND_KERNEL(mode)                                                                                          \
    ZV_KERNEL(BlendMode_##mode##_Kernel, (const __global float4*, inSrc0), (const __global float4*, inSrc1),           \
              (__global float4*, outDest), (int, inSrcPitch0), (int, inSrcPitch1), (int, inDestPitch),                 \
              (DevicePixelFormat, inDeviceFormat), (int, inWidth), (int, inHeight), (float, inAlphaGain),              \
              (int, inLinearComposite), (int, inPreserveAlpha), inXY)                                                  \
    {                                                                                                                  \
        if (!IsInside(inXY, inWidth, inHeight))                                                                        \
            return;                                                                                                    \
        const PixelRGB upper = ReadRGBPixel(inSrc0, inSrcPitch0, inDeviceFormat, inXY.x, inXY.y);                      \
        const PixelRGB lower = ReadRGBPixel(inSrc1, inSrcPitch1, inDeviceFormat, inXY.x, inXY.y);                      \
        PixelRGB result = CompositePixels(upper, lower, inWidth, inHeight, inAlphaGain, mode, inLinearComposite,       \
                                          false, inXY.x, inXY.y);                                                      \
        if (inPreserveAlpha)                                                                                           \
            result.a = upper.a;                                                                                        \
        WriteRGBPixel(result, outDest, inDestPitch, inDeviceFormat, inXY.x, inXY.y);                                   \
    }

ZV_FOR_EACH_BLEND_MODE(ZV_BLEND_KERNEL)
