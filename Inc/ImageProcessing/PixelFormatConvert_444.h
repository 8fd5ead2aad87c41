// The kernels between the hub and a 4:4:4 format, which two modules share out so that each compiles sooner.
#pragma once

#include "PixelFormatConvert_Common.h"

#define ZV_444_KERNEL(name, from, to)                                                                                  \
    ZV_KERNEL(name, ZV_PACKED_PARAMETERS, (int, inFlipVertically), inXY)                                               \
    {                                                                                                                  \
        if (!IsInside(inXY, inWidth, inHeight))                                                                        \
            return;                                                                                                    \
        const float4 pixel = ReadPixelFormat_444(inSrc, inSrcPitch, from, inSrcDeviceFormat, inXY.x, inXY.y);          \
        WritePixelFormat_444(ConvertPixel_444_To_444(pixel, from, to), outDest, inDestPitch, to, inDestDeviceFormat,   \
                             inXY.x, DestinationRow(inXY.y, inHeight, inFlipVertically));                              \
    }

#define ZV_444_TO_HUB(format, descriptor)                                                                              \
    ZV_444_KERNEL(ZV_TO_HUB_KERNEL(format), kPixelFormat_##format, kPixelFormat_BGRA_4444_32f)
#define ZV_444_FROM_HUB(format, descriptor)                                                                            \
    ZV_444_KERNEL(ZV_FROM_HUB_KERNEL(format), kPixelFormat_BGRA_4444_32f, kPixelFormat_##format)
#define ZV_444_BOTH_WAYS(format, descriptor) ZV_444_TO_HUB(format, descriptor) ZV_444_FROM_HUB(format, descriptor)
