#include "ImageProcessing/PixelFormatConvert_444.h"
#include "ImageProcessing/PixelFormatConvert_HDR.h"

ZV_HUB_FORMAT(ZV_444_TO_HUB)
ZV_444_RGB_FORMATS(ZV_444_BOTH_WAYS)

#define ZV_HDR_KERNEL(format, primaries, curve, bits, lowest, highest)                                                 \
    ZV_KERNEL(ZV_FROM_HUB_KERNEL(format), ZV_PACKED_PARAMETERS, (int, inFlipVertically), inXY)                         \
    {                                                                                                                  \
        if (!IsInside(inXY, inWidth, inHeight))                                                                        \
            return;                                                                                                    \
        const float4 pixel = ReadPixel((const __global float4*)inSrc, inSrcPitch, inSrcDeviceFormat, inXY.x, inXY.y);  \
        const float4 signal = saturate(Encode##curve(DisplayLight(pixel, kLight709_To_##primaries)));                  \
        WriteHDRPixel((float)(lowest) + (float)((highest) - (lowest)) * signal, bits, outDest, inDestPitch,            \
                      inDestDeviceFormat, inXY.x, DestinationRow(inXY.y, inHeight, inFlipVertically));                 \
    }
ZV_HDR_FORMATS(ZV_HDR_KERNEL)
