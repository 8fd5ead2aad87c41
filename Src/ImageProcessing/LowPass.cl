// The low-pass filter on OpenCL, where the radius and the format are arguments.
#include "LowPassConvolution.h"

ZV_KERNEL(InterleavedToPlanar, (__global float*, dest), (const __global float4*, src), (int, pitch_in_pixels),
          (int, width), (int, height), (DevicePixelFormat, inDeviceFormat))
{
    SplitIntoPlanes(dest, src, pitch_in_pixels, width, height, inDeviceFormat);
}

#define FILTER_PARAMETERS                                                                                              \
    ZV_CONSTANT_BUFFER(float, LPFCoefficients), (int, pitch_in_pixels), (int, width), (int, height),                   \
        (float, multiplier), (int, radius), (DevicePixelFormat, inDeviceFormat)
#define FILTER_ARGUMENTS LPFCoefficients, pitch_in_pixels, width, height, multiplier, radius, inDeviceFormat

ZV_KERNEL(HorizConvKernel_planar_out, (__global float*, dest), (const __global float4*, src),
          ZV_LOCAL_BUFFER(float4, smem), FILTER_PARAMETERS)
{
    ConvolveRun(dest, true, src, smem, FILTER_ARGUMENTS);
}

ZV_KERNEL(HorizConvKernel, (__global float4*, dest), (const __global float4*, src), ZV_LOCAL_BUFFER(float4, smem),
          FILTER_PARAMETERS)
{
    ConvolveRun(dest, false, src, smem, FILTER_ARGUMENTS);
}

ZV_KERNEL(VertConvKernel_planar_in, (__global float4*, dest), (const __global float*, src),
          ZV_LOCAL_BUFFER(float, smem), FILTER_PARAMETERS)
{
    ConvolveTile(dest, src, smem, FILTER_ARGUMENTS);
}
