// The kernel side of the low-pass filter, for LowPass.cl and LowPassPerRadius.cu. Between two passes a picture is four
// planes of floats, whatever its format: blue, green, red and alpha, each of `pitch` by `height`.
#pragma once

#include "LowPassLayout.h"
#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/PixelUtils.h"

ZV_INLINE float4 ReadLinearPixel(const __global float4* source, int pitch, DevicePixelFormat format, int x, int y)
{
    return PremultiplyLinearize4(ReadPixel(source, pitch, format, x, y));
}

ZV_INLINE void WritePlanes(float4 pixel, __global float* planes, int pitch, int height, int x, int y)
{
    const int planeSize = mul24(height, pitch);
    __global float* blue = planes + PixelIndex(pitch, x, y);
    blue[0] = pixel.x;
    blue[planeSize] = pixel.y;
    blue[2 * planeSize] = pixel.z;
    blue[3 * planeSize] = pixel.w;
}

ZV_INLINE void SplitIntoPlanes(__global float* planes, const __global float4* source, int pitch, int width, int height,
                               DevicePixelFormat format)
{
    const int x = KernelX();
    const int y = KernelY();
    if (x < width && y < height)
        WritePlanes(ReadLinearPixel(source, pitch, format, x, y), planes, pitch, height, x, y);
}

/// Filters the work-group's run of one row. `destination` takes planes or pixels, and `run` is room for the run and
/// `radius` pixels on either side.
ZV_INLINE void ConvolveRun(__global void* destination, bool toPlanes, const __global float4* source,
                           __local float4* run, const __global float* taps, int pitch, int width, int height,
                           float multiplier, int radius, DevicePixelFormat format)
{
    const int item = ThreadID().x;
    const int x = KernelX();
    const int y = KernelY();
#pragma unroll 1
    for (int i = item; i < kLowPassRunLength + 2 * radius; i += kLowPassRunLength)
        run[i] = ReadLinearPixel(source, pitch, format, clamp(x - item - radius + i, 0, width - 1), y);
    SyncThreads();
    if (x >= width)
        return;

    float4 sum = 0.0f;
    for (int i = 0; i <= 2 * radius; ++i)
        sum += run[item + i] * taps[i];
    if (toPlanes)
        WritePlanes(sum * multiplier, (__global float*)destination, pitch, height, x, y);
    else
        WritePixel(sum * multiplier, (__global float4*)destination, pitch, format, x, y);
}

/// Filters the work-group's tile of one plane, and returns the work item's four rows, which lie kLowPassTileWidth
/// apart.
ZV_INLINE float4 ConvolvePlane(const __global float* plane, __local float* tile, const __global float* taps, int pitch,
                               int width, int height, int radius)
{
    const int2 item = ThreadID();
    const int x = min(KernelX(), width - 1);
    const int top = BlockID().y * kLowPassTileHeight - radius;
#pragma unroll 1
    for (int row = item.y; row < kLowPassTileHeight + 2 * radius; row += kLowPassTileWidth)
        tile[row * kLowPassTileWidth + item.x] = plane[PixelIndex(pitch, x, clamp(top + row, 0, height - 1))];
    SyncThreads();

    const int step = kLowPassTileWidth * kLowPassTileWidth;
    float4 sums = 0.0f;
    for (int i = 0; i <= 2 * radius; ++i) {
        const __local float* value = tile + (item.y + i) * kLowPassTileWidth + item.x;
        sums += make_float4(value[0], value[step], value[2 * step], value[3 * step]) * taps[i];
    }
    SyncThreads();
    return sums;
}

/// Filters the work-group's tile. `tile` is room for one plane of it, and `radius` rows above and below.
ZV_INLINE void ConvolveTile(__global float4* destination, const __global float* planes, __local float* tile,
                            const __global float* taps, int pitch, int width, int height, float multiplier, int radius,
                            DevicePixelFormat format)
{
    // Both loops shift their values along instead of indexing them, so that those stay in registers.
    float4 blue = 0.0f, green = 0.0f, red = 0.0f, alpha = 0.0f;
#pragma unroll 1
    for (int plane = 0; plane < 4; ++plane) {
        blue = green;
        green = red;
        red = alpha;
        alpha = multiplier * ConvolvePlane(planes + plane * mul24(height, pitch), tile, taps + kLowPassFirstVerticalTap,
                                           pitch, width, height, radius);
    }

    const int x = KernelX();
    if (x >= width)
        return;
    const int top = BlockID().y * kLowPassTileHeight;
#pragma unroll 1
    for (int y = top + ThreadID().y; y < min(top + kLowPassTileHeight, height); y += kLowPassTileWidth) {
        WritePixel(make_float4(blue.x, green.x, red.x, alpha.x), destination, pitch, format, x, y);
        blue = blue.yzwx;
        green = green.yzwx;
        red = red.yzwx;
        alpha = alpha.yzwx;
    }
}
