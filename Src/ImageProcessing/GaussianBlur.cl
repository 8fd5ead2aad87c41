// A work-group of 32 by 4 owns a set of whole lines, and sweeps a tile along them, forward and then backward. All its
// work items move pixels between memory and the tile, 32 adjacent ones at a time. In between, one work item for each
// line and channel takes that recursion across the tile.
#include "RecursiveGaussian.cl"
#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/PixelUtils.h"

#define kChannels 4
#define kGroupHeight 4
#define kTileWidth 32

// A tile is one plane for each channel. Rows that are filtered side by side are padded, to start in different banks.
#define TileHeight(vertical) ((vertical) ? 4 : 8)
#define TilePitch(vertical) ((vertical) ? kTileWidth : kTileWidth + 1)
#define PlaneSize(vertical) (TileHeight(vertical) * TilePitch(vertical))

typedef struct
{
    const __global float4* source;
    __global float4* destination;
    int sourcePitch, sourceWidth, sourceHeight;
    int pitch, width, height;
    DevicePixelFormat format;
    bool vertical, repeatEdges, linearize;
} Pass;

/// The premultiplied pixel of the centred source that lies under the destination's (x, y).
ZV_INLINE float4 ReadCentred(Pass pass, int x, int y)
{
    if (pass.repeatEdges) {
        x = min(x, pass.width - 1);
        y = min(y, pass.height - 1);
    }
    x -= (pass.width - pass.sourceWidth) >> 1;
    y -= (pass.height - pass.sourceHeight) >> 1;
    if (x < 0 || x >= pass.sourceWidth || y < 0 || y >= pass.sourceHeight)
        return make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    const float4 pixel = ReadPixel(pass.source, pass.sourcePitch, pass.format, x, y);
    return pass.linearize ? PremultiplyLinearize4(pixel) : Premultiply4(pixel);
}

/// The destination keeps the causal half of the sum until the backward sweep completes it. Half floats are rounded to
/// nearest, or else the two halves of an opaque pixel would add up to a translucent one.
ZV_INLINE void WriteFiltered(Pass pass, float4 pixel, int x, int y, bool forward)
{
    if (x >= pass.width || y >= pass.height)
        return;
    const int index = PixelIndex(pass.pitch, x, y);
    if (!forward) {
        pixel += ReadPixelIndex(pass.destination, pass.format, index);
        pixel = pass.linearize ? UnpremultiplyUnlinearize4(pixel) : Unpremultiply4(pixel);
    }
    ZV_BEGIN_16F
    if (pass.format == kDevicePixelFormat_BGRA_4444_16f) {
        vstore_half4(pixel, index, (__global half*)pass.destination);
        return;
    }
    ZV_END_16F
    pass.destination[index] = pixel;
}

/// Where this work item's first pixel is, in the tile that begins `start` pixels along the lines.
ZV_INLINE int2 FirstPixel(bool vertical, int start)
{
    const int2 corner =
        vertical ? make_int2(BlockID().x * kTileWidth, start) : make_int2(start, BlockID().y * TileHeight(vertical));
    return corner + ThreadID();
}

ZV_INLINE __local float* TileCell(__local float* tile, bool vertical, int rowsDown)
{
    return tile + (ThreadID().y + rowsDown) * TilePitch(vertical) + ThreadID().x;
}

ZV_INLINE void LoadTile(Pass pass, __local float* tile, int start)
{
    const int2 first = FirstPixel(pass.vertical, start);
    const int plane = PlaneSize(pass.vertical);
#pragma unroll
    for (int down = 0; down < TileHeight(pass.vertical); down += kGroupHeight) {
        const float4 pixel = ReadCentred(pass, first.x, first.y + down);
        __local float* cell = TileCell(tile, pass.vertical, down);
        cell[0] = pixel.x;
        cell[plane] = pixel.y;
        cell[2 * plane] = pixel.z;
        cell[3 * plane] = pixel.w;
    }
}

ZV_INLINE void StoreTile(Pass pass, __local float* tile, int start, bool forward)
{
    const int2 first = FirstPixel(pass.vertical, start);
    const int plane = PlaneSize(pass.vertical);
#pragma unroll
    for (int down = 0; down < TileHeight(pass.vertical); down += kGroupHeight) {
        const __local float* cell = TileCell(tile, pass.vertical, down);
        const float4 pixel = make_float4(cell[0], cell[plane], cell[2 * plane], cell[3 * plane]);
        WriteFiltered(pass, pixel, first.x, first.y + down, forward);
    }
}

/// The history that a recursion settles on when its input is always `x`. The gains of the two add up to 1, and differ
/// by the weight of the centre, which only the causal one has.
ZV_INLINE History SteadyHistory(float x, Coefficients coefficients, bool forward)
{
    const float centre = coefficients.causal.x;
    return ConstantHistory(x, x * 0.5f * (forward ? 1.0f + centre : 1.0f - centre));
}

ZV_INLINE void Sweep(Pass pass, __local float* tile, Coefficients coefficients, bool forward)
{
    const bool vertical = pass.vertical;
    const int run = vertical ? TileHeight(vertical) : kTileWidth;
    const int stride = vertical ? TilePitch(vertical) : 1;
    const int tiles = ((vertical ? pass.height : pass.width) + run - 1) / run;

    History history = ConstantHistory(0.0f, 0.0f);
    LoadTile(pass, tile, forward ? 0 : (tiles - 1) * run);
    for (int done = 0; done < tiles; ++done) {
        const int start = (forward ? done : tiles - 1 - done) * run;
        SyncThreads();
        if (vertical || ThreadID().y == 0) {
            __local float* line = tile + (vertical ? ThreadID().y * PlaneSize(vertical) + ThreadID().x
                                                   : ThreadID().x * TilePitch(vertical));
            if (pass.repeatEdges && done == 0)
                history = SteadyHistory(line[forward ? 0 : (run - 1) * stride], coefficients, forward);
            history = FilterRun(history, line, run, stride, coefficients, forward);
        }
        SyncThreads();
        // No barrier between these: a work item loads the very cells that it has just stored.
        StoreTile(pass, tile, start, forward);
        LoadTile(pass, tile, forward ? start + run : start - run);
    }
}

#define ZV_BLUR_KERNEL(name, pixelFormat, isVertical)                                                                  \
    ZV_KERNEL(name, (const __global float4*, pIn), (__global float4*, pOut), (int, src_pitch), (int, src_width),       \
              (int, src_height), (int, dest_pitch), (int, dest_width), (int, dest_height), (int, repeat_edge_pixels),  \
              (int, linearize_intermediate), ZV_COEFFICIENT_PARAMETERS,                                                \
              ZV_LOCAL_ARRAY(float, tile, kChannels* PlaneSize(isVertical)))                                           \
    {                                                                                                                  \
        const Pass pass = {pIn,                                                                                        \
                           pOut,                                                                                       \
                           src_pitch,                                                                                  \
                           src_width,                                                                                  \
                           src_height,                                                                                 \
                           dest_pitch,                                                                                 \
                           dest_width,                                                                                 \
                           dest_height,                                                                                \
                           pixelFormat,                                                                                \
                           isVertical,                                                                                 \
                           repeat_edge_pixels != 0,                                                                    \
                           linearize_intermediate != 0};                                                               \
        Sweep(pass, tile, ZV_COEFFICIENTS, true);                                                                      \
        Sweep(pass, tile, ZV_COEFFICIENTS, false);                                                                     \
    }

ZV_BLUR_KERNEL(VerticalRecursiveGaussianRGBAF16_kernel, kDevicePixelFormat_BGRA_4444_16f, true)
ZV_BLUR_KERNEL(VerticalRecursiveGaussianRGBAF32_kernel, kDevicePixelFormat_BGRA_4444_32f, true)
ZV_BLUR_KERNEL(HorizontalRecursiveGaussianRGBAF16_kernel, kDevicePixelFormat_BGRA_4444_16f, false)
ZV_BLUR_KERNEL(HorizontalRecursiveGaussianRGBAF32_kernel, kDevicePixelFormat_BGRA_4444_32f, false)
