// Buffers of single values, such as mattes and planes. The format says whether they are half floats, as for pixels.
#pragma once

#include "DevicePixelFormat.h"
#include "KernelCore.h"

ZV_INLINE float ReadValueIndex(const __global float* values, DevicePixelFormat format, int index)
{
    ZV_BEGIN_16F
    if (format == kDevicePixelFormat_BGRA_4444_16f)
        return vload_half(index, (const __global half*)values);
    ZV_END_16F
    return values[index];
}

/// Half floats are rounded to nearest.
ZV_INLINE void WriteValueIndex(float value, __global float* values, DevicePixelFormat format, int index)
{
    ZV_BEGIN_16F
    if (format == kDevicePixelFormat_BGRA_4444_16f) {
        vstore_half(value, index, (__global half*)values);
        return;
    }
    ZV_END_16F
    values[index] = value;
}
