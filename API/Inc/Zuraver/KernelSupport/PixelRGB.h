// Four-component pixels and their buffers. On an OpenCL device without half floats every buffer is taken to hold
// floats, whatever the format argument says: the host must not pass it a half-float one.
#pragma once

#include "DevicePixelFormat.h"
#include "KernelCore.h"

/// Laid out like a float4 whose x, y, z and w are blue, green, red and alpha.
typedef struct __attribute__((aligned(16)))
{
    float b, g, r, a;
} PixelRGB;

ZV_INLINE PixelRGB BGRA(float b, float g, float r, float a)
{
    const PixelRGB pixel = {b, g, r, a};
    return pixel;
}

ZV_INLINE float4 ConvertRGB_To_Components(PixelRGB p)
{
    return make_float4(p.b, p.g, p.r, p.a);
}

ZV_INLINE PixelRGB ConvertComponents_To_RGB(float4 v)
{
    return BGRA(v.x, v.y, v.z, v.w);
}

/// The pitch is in elements. It and y must each fit in 24 signed bits, and the index in 32.
ZV_INLINE int PixelIndex(int pitch, int x, int y)
{
    return mul24(y, pitch) + x;
}

ZV_INLINE float4 ReadPixelIndex(const __global float4* image, DevicePixelFormat format, int index)
{
    ZV_BEGIN_16F
    if (format == kDevicePixelFormat_BGRA_4444_16f)
        return vload_half4(index, (const __global half*)image);
    ZV_END_16F
    return image[index];
}

/// Half floats are rounded toward zero.
ZV_INLINE void WritePixelIndex(float4 pixel, __global float4* image, DevicePixelFormat format, int index)
{
    ZV_BEGIN_16F
    if (format == kDevicePixelFormat_BGRA_4444_16f) {
        vstore_half4_rtz(pixel, index, (__global half*)image);
        return;
    }
    ZV_END_16F
    image[index] = pixel;
}

ZV_INLINE float4 ReadPixel(const __global float4* image, int pitch, DevicePixelFormat format, int x, int y)
{
    return ReadPixelIndex(image, format, PixelIndex(pitch, x, y));
}

ZV_INLINE void WritePixel(float4 pixel, __global float4* image, int pitch, DevicePixelFormat format, int x, int y)
{
    WritePixelIndex(pixel, image, format, PixelIndex(pitch, x, y));
}

ZV_INLINE PixelRGB ReadRGBPixel(const __global float4* image, int pitch, DevicePixelFormat format, int x, int y)
{
    return ConvertComponents_To_RGB(ReadPixel(image, pitch, format, x, y));
}

ZV_INLINE void WriteRGBPixel(PixelRGB pixel, __global float4* image, int pitch, DevicePixelFormat format, int x, int y)
{
    WritePixel(ConvertRGB_To_Components(pixel), image, pitch, format, x, y);
}
