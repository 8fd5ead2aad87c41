// Laying one pixel over another. The lower pixel and the result are always straight and gamma-coded. The upper one is
// too, unless `upperIsLinearPremultiplied`. `linear` mixes in linear light, and counts in the normal mode only.
#pragma once

#include "BlendFunctions.h"
#include "BlendMode.h"
#include "WeightedSum.h"

ZV_INLINE float4 StraightOver4(float4 upper, float4 lower, int linear, float opacity)
{
    const float coverage = saturate(upper.w) * opacity;
    const float upperAlpha = linear ? saturate(coverage) : coverage;
    const float lowerAlpha = saturate(lower.w) * (1.0f - upperAlpha);
    const float alpha = min(upperAlpha + lowerAlpha, 1.0f);
    if (fIsLessThanOrEqual(alpha, 0.0f))
        return make_float4(0.0f, 0.0f, 0.0f, 0.0f);

    // Most pixels of real pictures show one layer alone. They need no powers, and keep their colour exactly.
    if (upperAlpha == 0.0f)
        return WithAlpha4(lower, alpha);
    if (lowerAlpha == 0.0f && upperAlpha <= 1.0f)
        return WithAlpha4(upper, alpha);

    const float scale = fdividef(1.0f, alpha);
    return WithAlpha4(WeightedSum4(upper, upperAlpha * scale, lower, lowerAlpha * scale, linear), alpha);
}

ZV_INLINE float4 LinearPremultipliedOver4(float4 upper, float4 lower)
{
    const float lowerAlpha = saturate(lower.w) * (1.0f - upper.w);
    if (lowerAlpha != 0.0f)
        upper += Premultiply4(WithAlpha4(ToLinearColor4(lower), lowerAlpha));
    return UnpremultiplyUnlinearize4(upper);
}

/// "Over". A result that is all but transparent becomes transparent black.
ZV_INLINE PixelRGB NormalComposite(PixelRGB upper, PixelRGB lower, int linear, int upperIsLinearPremultiplied,
                                   float opacity)
{
    float4 a = ConvertRGB_To_Components(upper);
    const float4 b = ConvertRGB_To_Components(lower);
    if (upperIsLinearPremultiplied) {
        if (linear)
            return ConvertComponents_To_RGB(LinearPremultipliedOver4(a * opacity, b));
        a = UnpremultiplyUnlinearize4(a);
    }
    return ConvertComponents_To_RGB(StraightOver4(a, b, linear, opacity));
}

/// As UnpremultiplyUnlinearizePixel, but an alpha above 1 stays.
ZV_INLINE PixelRGB StraightenLinearPixel(PixelRGB p)
{
    if (fIsLessThanOrEqual(p.a, 0.0f))
        return BGRA(0.0f, 0.0f, 0.0f, 0.0f);
    const float4 color = ConvertRGB_To_Components(p) * fdividef(1.0f, p.a);
    return ConvertComponents_To_RGB(WithAlpha4(FromLinearColor4(color), p.a));
}

/// With a constant `mode`, only that mode's code is left. An unknown mode gives `upper` as it is.
ZV_INLINE PixelRGB CompositePixels(PixelRGB upper, PixelRGB lower, int width, int height, float opacity, BlendMode mode,
                                   int linear, int upperIsLinearPremultiplied, int x, int y)
{
    (void)height;
    if (mode == kBlendMode_Normal)
        return NormalComposite(upper, lower, linear, upperIsLinearPremultiplied, opacity);

    const PixelRGB straight = upperIsLinearPremultiplied ? StraightenLinearPixel(upper) : upper;
    switch (mode) {
#define ZV_BLEND_CASE(name)                                                                                            \
    case name:                                                                                                         \
        return BlendMode_PixelFn_##name(straight, lower, opacity, width, x, y);
        ZV_FOR_EACH_BLEND_MODE(ZV_BLEND_CASE)
#undef ZV_BLEND_CASE
    }
    return upper;
}

/// The normal mode with nothing below.
ZV_INLINE PixelRGB ApplyOpacity(PixelRGB p, float opacity, int isLinearPremultiplied)
{
    if (isLinearPremultiplied) {
        const float alpha = p.a * opacity;
        p = fIsLessThanOrEqual(alpha, 0.0f) ? BGRA(0.0f, 0.0f, 0.0f, 0.0f) : StraightenLinearPixel(p);
        return BGRA(p.b, p.g, p.r, alpha);
    }
    return BGRA(p.b, p.g, p.r, saturate(p.a) * opacity);
}

/// Lays `pixel` over the image's pixel at (x, y), or without `compositeOver` replaces that. A mode other than the
/// normal one then stores `pixel` as it is, with no opacity and no conversion.
ZV_INLINE void WriteCompositedPixel(PixelRGB pixel, __global float4* image, int pitch, DevicePixelFormat format, int x,
                                    int y, int width, int height, float opacity, BlendMode mode, int compositeOver,
                                    int linear, int upperIsLinearPremultiplied)
{
    if (compositeOver) {
        pixel = CompositePixels(pixel, ReadRGBPixel(image, pitch, format, x, y), width, height, opacity, mode, linear,
                                upperIsLinearPremultiplied, x, y);
    } else if (mode == kBlendMode_Normal) {
        pixel = ApplyOpacity(pixel, opacity, upperIsLinearPremultiplied);
    }
    WriteRGBPixel(pixel, image, pitch, format, x, y);
}
