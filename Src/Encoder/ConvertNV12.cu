#include "InputSurface.h"
#include "Zuraver/KernelSupport/ColorSpaceConvert.h"
#include "Zuraver/KernelSupport/KernelWrapper.h"

/// Turns (blue, green, red, alpha) into unrounded codes of video range: (alpha, Y, Cb, Cr).
ZV_INLINE float4 ToCodes(float4 pixel, int height)
{
    const float4 argb = SwapComponentOrder(pixel);
    const float4 codes = height > (int)kStandardDefinitionHeight ? ColorSpaceConvert(argb, kRGB32f_To_709YCbCr)
                                                                 : ColorSpaceConvert(argb, kRGB32f_To_601YCbCr);
    return codes + make_float4(0.0f, kYCbCrOffset[0], kYCbCrOffset[1], kYCbCrOffset[2]);
}

ZV_INLINE uchar4 Round(float4 codes)
{
    return convert_uchar4_sat(codes + 0.5f);
}

// A work item makes one 2 x 2 block. An odd size is made even with the last column or row. Pitches are in bytes.
ZV_KERNEL(cuda_kernel_ConvertRGB32fToNV12, (const __global uchar*, inSource), (__global uchar*, outSurface),
          (int, inWidth), (int, inHeight), (int, inSourcePitch), (int, inSurfacePitch), inXY)
{
    if (!IsInside(inXY, (inWidth + 1) / 2, (inHeight + 1) / 2))
        return;
    const int left = 2 * inXY.x;
    const int top = 2 * inXY.y;

    float4 sum = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    for (int y = top; y < top + 2; ++y) {
        const __global float4* row = (const __global float4*)(inSource + min(y, inHeight - 1) * inSourcePitch);
        for (int x = left; x < left + 2; ++x) {
            const float4 codes = ToCodes(row[min(x, inWidth - 1)], inHeight);
            outSurface[y * inSurfacePitch + x] = Round(codes).y;
            sum = sum + codes;
        }
    }

    const uchar4 mean = Round(sum * 0.25f);
    __global uchar* chroma = outSurface + (kSurfaceHeight + inXY.y) * inSurfacePitch + left;
    chroma[0] = mean.z;
    chroma[1] = mean.w;
}
