#include "DeinterlacePixel.cl"
#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/Texture.h"

ZV_TEXTURE(ioBufTexture, Point);

ZV_INLINE Neighbours NeighboursAt(Texture2D ioBufTexture, int x, int y)
{
    const Neighbours neighbours = {Premultiply4(ReadTexel(ioBufTexture, x - 1, y)),
                                   Premultiply4(ReadTexel(ioBufTexture, x, y)),
                                   Premultiply4(ReadTexel(ioBufTexture, x + 1, y))};
    return neighbours;
}

ZV_KERNEL(DeinterlaceSamplerKernel, (Texture2D, ioBufTexture), (__global float4*, outDest), (int, inPitch),
          (DevicePixelFormat, inDeviceFormat), (int, inWidth), (int, inHeight), (int, inUpperField))
{
    const int x = KernelX();
    const int y = 2 * KernelY() + inUpperField;
    if (x >= inWidth || y >= inHeight)
        return;

    if (IsBetween(y, inHeight)) {
        const float4 pixel = Interpolate(NeighboursAt(ioBufTexture, x, y - 1), NeighboursAt(ioBufTexture, x, y + 1),
                                         IsBetween(x, inWidth));
        WritePixel(pixel, outDest, inPitch, inDeviceFormat, x, y);
    } else if (RowToCopy(y, inUpperField) >= 0) {
        WritePixel(ReadTexel(ioBufTexture, x, RowToCopy(y, inUpperField)), outDest, inPitch, inDeviceFormat, x, y);
    }
}
