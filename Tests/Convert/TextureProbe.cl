#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/PixelRGB.h"
#include "Zuraver/KernelSupport/Texture.h"

ZV_TEXTURE(inTexture, Point);

/// Samples `inShift` to the right of each texel's centre.
ZV_KERNEL(ProbeKernel, (Texture2D, inTexture), (__global float4*, outImage), (float, inShift), (int, inWidth),
          (int, inHeight), inXY)
{
    if (IsInside(inXY, inWidth, inHeight))
        outImage[PixelIndex(inWidth, inXY.x, inXY.y)] = ReadTexture(inTexture, inXY.x + 0.5f + inShift, inXY.y + 0.5f);
}
