/*
 * Takes a pixel from RGB to YUV and back, swapping the component order on the RGB side because the
 * colour conversion works with alpha first.
 */
#pragma once

#include "ColorSpaceConvert.h"
#include "PixelRGB.h"

/// BT.601, with y in [0, 1] and u and v around 0.
typedef struct __attribute__((aligned(16)))
{
    float a, v, u, y;
} PixelYUV;

ZV_INLINE PixelYUV ConvertRGB_To_YUV(PixelRGB p)
{
    const float4 ayuv = ColorSpaceConvert(SwapComponentOrder(ConvertRGB_To_Components(p)), kRGB32f_To_601YPbPr);
    // The conversion yields a, y, u, v, but the struct stores a, v, u, y, so y and v trade places.
    const PixelYUV pixel = {ayuv.x, ayuv.w, ayuv.z, ayuv.y};
    return pixel;
}

ZV_INLINE PixelRGB ConvertYUV_To_RGB(PixelYUV p)
{
    const float4 argb = ColorSpaceConvert(make_float4(p.a, p.y, p.u, p.v), k601YPbPr_To_RGB32f);
    return ConvertComponents_To_RGB(SwapComponentOrder(argb));
}
