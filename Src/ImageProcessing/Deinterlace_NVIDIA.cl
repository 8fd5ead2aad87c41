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

/// The picture starts `inTextureOffset` texels into each row of the texture.
ZV_KERNEL(DeinterlaceSamplerKernel, (Texture2D, ioBufTexture), (__global float4*, outDest), (int, inPitch),
          (DevicePixelFormat, inDeviceFormat), (int, inWidth), (int, inHeight), (int, inUpperField),
          (int, inTextureOffset))
{
    const int x = KernelX();
    const int y = 2 * KernelY() + inUpperField;
    if (x >= inWidth || y >= inHeight)
        return;

    const int column = x + inTextureOffset;
    if (IsBetween(y, inHeight)) {
        const float4 pixel = Interpolate(NeighboursAt(ioBufTexture, column, y - 1),
                                         NeighboursAt(ioBufTexture, column, y + 1), IsBetween(x, inWidth));
        WritePixel(pixel, outDest, inPitch, inDeviceFormat, x, y);
    } else if (RowToCopy(y, inUpperField) >= 0) {
        WritePixel(ReadTexel(ioBufTexture, column, RowToCopy(y, inUpperField)), outDest, inPitch, inDeviceFormat, x, y);
    }
}
