#include "RecursiveGaussian.cl"
#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/SingleChannel.h"

#define kGroupHeight 8
#define kTileSize 32
/// Padded, so that the rows start in different banks.
#define kTilePitch (kTileSize + 1)

typedef struct
{
    __global float* destination;
    const __global float* source;
    int width, height, pitch;
    DevicePixelFormat format;
    float holdEdge;
} Pass;

ZV_INLINE float ReadMatte(Pass pass, int x, int y)
{
    return saturate(ReadValueIndex(pass.source, pass.format, mul24(y, pass.pitch) + x));
}

/// The destination keeps the causal half of the sum until the backward sweep completes it.
ZV_INLINE void WriteFiltered(Pass pass, float value, int x, int y, bool forward)
{
    const int index = mul24(y, pass.pitch) + x;
    if (!forward)
        value += ReadValueIndex(pass.destination, pass.format, index);
    WriteValueIndex(saturate(value), pass.destination, pass.format, index);
}

/// Each recursion starts as if it had been giving half of the edge's value.
ZV_INLINE History EdgeHistory(Pass pass, float edge)
{
    const float held = pass.holdEdge * edge;
    return ConstantHistory(held, 0.5f * held);
}

ZV_INLINE void SweepColumn(Pass pass, int x, Coefficients coefficients, bool forward)
{
    History history = EdgeHistory(pass, ReadMatte(pass, x, forward ? 0 : pass.height - 1));
    for (int done = 0; done < pass.height; ++done) {
        const int y = forward ? done : pass.height - 1 - done;
        history = Advance(history, ReadMatte(pass, x, y), coefficients, forward);
        WriteFiltered(pass, history.y1, x, y, forward);
    }
}

/// A work-group of 32 by 8 sweeps a tile along 32 rows. All its work items move values between memory and the tile, 32
/// adjacent ones at a time. In between, one work item for each row takes that recursion across the tile.
ZV_INLINE void SweepRows(Pass pass, __local float* tile, Coefficients coefficients, bool forward)
{
    const int2 item = ThreadID();
    const int top = BlockID().y * kTileSize;
    const int rows = min(pass.height - top, kTileSize);
    const int tiles = (pass.width + kTileSize - 1) / kTileSize;

    History history = ConstantHistory(0.0f, 0.0f);
    for (int done = 0; done < tiles; ++done) {
        const int left = (forward ? done : tiles - 1 - done) * kTileSize;
        const int columns = min(pass.width - left, kTileSize);
#pragma unroll
        for (int down = 0; down < kTileSize; down += kGroupHeight) {
            const int row = item.y + down;
            if (item.x < columns && row < rows)
                tile[row * kTilePitch + item.x] = ReadMatte(pass, left + item.x, top + row);
        }
        SyncThreads();
        if (item.y == 0 && item.x < rows) {
            __local float* line = tile + item.x * kTilePitch;
            if (done == 0)
                history = EdgeHistory(pass, line[forward ? 0 : columns - 1]);
            history = FilterRun(history, line, columns, 1, coefficients, forward);
        }
        SyncThreads();
        // No barrier follows: a work item loads the very cells that it has just stored.
#pragma unroll
        for (int down = 0; down < kTileSize; down += kGroupHeight) {
            const int row = item.y + down;
            if (item.x < columns && row < rows)
                WriteFiltered(pass, tile[row * kTilePitch + item.x], left + item.x, top + row, forward);
        }
    }
}

#define ZV_PASS_PARAMETERS                                                                                             \
    (__global float*, pOut), (const __global float*, pIn), (int, width), (int, height), (int, pitch_f),                \
        (DevicePixelFormat, device_format), ZV_COEFFICIENT_PARAMETERS, (float, inHoldEdge)

ZV_KERNEL(VerticalRecursiveGaussianGray_kernel, ZV_PASS_PARAMETERS)
{
    if (KernelX() >= width)
        return;
    const Pass pass = {pOut, pIn, width, height, pitch_f, device_format, inHoldEdge};
    SweepColumn(pass, KernelX(), ZV_COEFFICIENTS, true);
    SweepColumn(pass, KernelX(), ZV_COEFFICIENTS, false);
}

ZV_KERNEL(HorizontalRecursiveGaussianGray_kernel, ZV_PASS_PARAMETERS,
          ZV_LOCAL_ARRAY(float, tile, kTileSize* kTilePitch))
{
    const Pass pass = {pOut, pIn, width, height, pitch_f, device_format, inHoldEdge};
    SweepRows(pass, tile, ZV_COEFFICIENTS, true);
    SweepRows(pass, tile, ZV_COEFFICIENTS, false);
}
