#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/PixelUtils.h"

#define ZV_FOR_EACH_SLOT(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9)
#define ZV_SLOT_SOURCE(slot) (const __global float4*, inSrc##slot),
#define ZV_SLOT_WEIGHT(slot) (float, inSrcWeights##slot),
#define ZV_ADD_SLOT(slot)                                                                                              \
    if (inSrc##slot)                                                                                                   \
        sum += Weigh4(ReadPixelIndex(inSrc##slot + inOffset, inDeviceFormat, index), inSrcWeights##slot);

ZV_INLINE float4 Weigh4(float4 pixel, float weight)
{
    return PremultiplyLinearize4(WithAlpha4(pixel, pixel.w * weight));
}

/// A sum that goes on from one launch to the next stays premultiplied, in linear light and in floats, so that no
/// rounding between launches can build up. It is laid out like a picture in floats at the same pitch, without the
/// offset. `inSumSoFar` is null in the first launch, and `outSum` in the last, which writes the picture instead.
ZV_KERNEL(AccumulateKernel, ZV_FOR_EACH_SLOT(ZV_SLOT_SOURCE)(__global float4*, outDest),
          ZV_FOR_EACH_SLOT(ZV_SLOT_WEIGHT)(int, inPitch), (int, inOffset), (DevicePixelFormat, inDeviceFormat),
          (int, inWidth), (int, inHeight), (const __global float4*, inSumSoFar), (__global float4*, outSum), inXY)
{
    if (!IsInside(inXY, inWidth, inHeight))
        return;
    const int index = PixelIndex(inPitch, inXY.x, inXY.y);
    float4 sum = inSumSoFar ? inSumSoFar[index] : 0.0f;
    ZV_FOR_EACH_SLOT(ZV_ADD_SLOT)
    if (outSum)
        outSum[index] = sum;
    else
        WritePixelIndex(UnpremultiplyUnlinearize4(sum), outDest + inOffset, inDeviceFormat, index);
}
