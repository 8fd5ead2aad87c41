#include "DeinterlacePixel.cl"
#include "Zuraver/KernelSupport/KernelWrapper.h"

#define kGroupSize 16

// The kept rows around a work-group's rows, with one more column on each side.
#define kTileWidth (kGroupSize + 2)
#define kTileHeight (kGroupSize + 1)

ZV_INLINE Neighbours NeighboursAt(const __local float4* cell)
{
    const Neighbours neighbours = {cell[0], cell[1], cell[2]};
    return neighbours;
}

ZV_KERNEL(DeinterlaceSharedKernel, (__global float4*, ioBuf), (int, inPitch), (DevicePixelFormat, inDeviceFormat),
          (int, inWidth), (int, inHeight), (int, inUpperField), ZV_LOCAL_ARRAY(float4, tile, kTileWidth* kTileHeight))
{
    const int2 item = ThreadID();
    const int x = KernelX();
    const int y = 2 * KernelY() + inUpperField;

    // Cells outside the picture are never used. Clamping to its border would read a row that is being written.
    for (int row = item.y; row < kTileHeight; row += kGroupSize) {
        for (int column = item.x; column < kTileWidth; column += kGroupSize) {
            const int sourceX = x - 1 + column - item.x;
            const int sourceY = y - 1 + 2 * (row - item.y);
            float4 pixel = 0.0f;
            if (sourceX >= 0 && sourceX < inWidth && sourceY >= 0 && sourceY < inHeight)
                pixel = Premultiply4(ReadPixel(ioBuf, inPitch, inDeviceFormat, sourceX, sourceY));
            tile[row * kTileWidth + column] = pixel;
        }
    }
    SyncThreads();

    if (x >= inWidth || y >= inHeight)
        return;
    if (IsBetween(y, inHeight)) {
        const __local float4* above = tile + item.y * kTileWidth + item.x;
        const float4 pixel = Interpolate(NeighboursAt(above), NeighboursAt(above + kTileWidth), IsBetween(x, inWidth));
        WritePixel(pixel, ioBuf, inPitch, inDeviceFormat, x, y);
    } else if (RowToCopy(y, inUpperField) >= 0) {
        const float4 pixel = ReadPixel(ioBuf, inPitch, inDeviceFormat, x, RowToCopy(y, inUpperField));
        WritePixel(pixel, ioBuf, inPitch, inDeviceFormat, x, y);
    }
}
