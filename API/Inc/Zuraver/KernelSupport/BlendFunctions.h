// The arithmetic of each blend mode, on straight colour. Throughout, `a` is the upper pixel and `b` the lower.
#pragma once

#include "ColorSpaceConvert.h"
#include "PixelUtils.h"
#include "Rand.h"

/// The least that a blend mode divides by.
#define kBlendLeastDivisor 0.0000001f
#define kColorDodgeLimit 0.99999f
#define kVividLightMargin 0.000001f

/// Pictures up to this width are standard definition, and have BT.601 luma.
#define kWidestRec601Picture 720

/// Lays `a` over `b`, showing `blended` where both cover the pixel.
ZV_INLINE float4 CompositeBlended4(float4 a, float4 b, float4 blended, float opacity)
{
    const float upperAlpha = opacity * a.w;
    const float alpha = upperAlpha + b.w * (1.0f - upperAlpha);
    if (fIsLessThanOrEqual(alpha, 0.0f))
        return make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    const float share = fdividef(upperAlpha, alpha);
    return WithAlpha4((1.0f - share) * b + share * ((1.0f - b.w) * a + b.w * blended), alpha);
}

/// Defines a mode's pixel function. `result` is a float4, and may use a, b, opacity, width, x and y.
#define ZV_BLEND_PIXELS(mode, result)                                                                                  \
    ZV_INLINE PixelRGB BlendMode_PixelFn_##mode(PixelRGB upper, PixelRGB lower, float opacity, int width, int x,       \
                                                int y)                                                                 \
    {                                                                                                                  \
        const float4 a = ConvertRGB_To_Components(upper);                                                              \
        const float4 b = ConvertRGB_To_Components(lower);                                                              \
        (void)width, (void)x, (void)y;                                                                                 \
        return ConvertComponents_To_RGB(result);                                                                       \
    }

/// Defines a separable mode. The body that follows is its channel function, which takes all channels at once. What it
/// makes of alpha is not used.
#define ZV_BLEND_CHANNELS(mode)                                                                                        \
    ZV_INLINE float4 BlendMode_ChannelFn_##mode(float4 a, float4 b);                                                   \
    ZV_BLEND_PIXELS(mode, CompositeBlended4(a, b, BlendMode_ChannelFn_##mode(a, b), opacity))                          \
    ZV_INLINE float4 BlendMode_ChannelFn_##mode(float4 a, float4 b)

ZV_BLEND_CHANNELS(kBlendMode_Normal)
{
    (void)b;
    return a;
}

ZV_BLEND_CHANNELS(kBlendMode_Darken)
{
    return min(a, b);
}

ZV_BLEND_CHANNELS(kBlendMode_Lighten)
{
    return max(a, b);
}

ZV_BLEND_CHANNELS(kBlendMode_Multiply)
{
    return a * b;
}

ZV_BLEND_CHANNELS(kBlendMode_Screen)
{
    return 1.0f - (1.0f - clamp(a, kBlendLeastDivisor, 1.0f)) * (1.0f - clamp(b, kBlendLeastDivisor, 1.0f));
}

ZV_BLEND_CHANNELS(kBlendMode_ColorBurn)
{
    return saturate(1.0f - fdividef(1.0f - saturate(b), clamp(a, kBlendLeastDivisor, 1.0f)));
}

ZV_BLEND_CHANNELS(kBlendMode_LinearBurn)
{
    return saturate(saturate(a) + saturate(b) - 1.0f);
}

ZV_BLEND_CHANNELS(kBlendMode_ColorDodge)
{
    return saturate(fdividef(saturate(b), 1.0f - clamp(a, 0.0f, kColorDodgeLimit)));
}

ZV_BLEND_CHANNELS(kBlendMode_LinearDodgeAdd)
{
    return a + b;
}

ZV_BLEND_CHANNELS(kBlendMode_HardLight)
{
    a = saturate(a);
    b = saturate(b);
    return a <= 0.5f ? 2.0f * a * b : 1.0f - 2.0f * (1.0f - a) * (1.0f - b);
}

ZV_BLEND_CHANNELS(kBlendMode_Overlay)
{
    return BlendMode_ChannelFn_kBlendMode_HardLight(b, a);
}

ZV_BLEND_CHANNELS(kBlendMode_SoftLight)
{
    a = saturate(a);
    b = saturate(b);
    return saturate((2.0f * a - 1.0f) * (a <= 0.5f ? b - b * b : sqrtf(b) - b) + b);
}

ZV_BLEND_CHANNELS(kBlendMode_VividLight)
{
    a = clamp(a, kVividLightMargin, 1.0f - kVividLightMargin);
    b = saturate(b);
    const int4 burns = a <= 0.5f;
    const float4 quotient = fdividef(burns ? 1.0f - b : b, 2.0f * (burns ? a : 1.0f - a));
    return saturate(burns ? 1.0f - quotient : quotient);
}

ZV_BLEND_CHANNELS(kBlendMode_LinearLight)
{
    return saturate(b) + 2.0f * saturate(a) - 1.0f;
}

ZV_BLEND_CHANNELS(kBlendMode_PinLight)
{
    const float4 twice = 2.0f * saturate(a);
    return clamp(saturate(b), twice - 1.0f, twice);
}

ZV_BLEND_CHANNELS(kBlendMode_HardMix)
{
    const float4 black = 0.0f;
    const float4 white = 1.0f;
    return a < 1.0f - b ? black : white;
}

ZV_BLEND_CHANNELS(kBlendMode_Difference)
{
    return fabsf(a - b);
}

ZV_BLEND_CHANNELS(kBlendMode_Exclusion)
{
    a = saturate(a);
    b = saturate(b);
    return saturate(a + b - 2.0f * a * b);
}

ZV_BLEND_CHANNELS(kBlendMode_Subtract)
{
    return b - a;
}

ZV_BLEND_CHANNELS(kBlendMode_Divide)
{
    const float4 least = kBlendLeastDivisor;
    return fdividef(b, fabsf(a) < least ? least : a);
}

/// By the first row of a matrix from RGB to YPbPr.
ZV_INLINE float GetLuma(float4 p, __constant float* matrix)
{
    return saturate(matrix[0] * p.z + matrix[1] * p.y + matrix[2] * p.x);
}

ZV_INLINE float GetLuma601(float4 p)
{
    return GetLuma(p, kRGB32f_To_601YPbPr);
}

ZV_INLINE float GetLuma709(float4 p)
{
    return GetLuma(p, kRGB32f_To_709YPbPr);
}

ZV_INLINE float MinColor(float4 p)
{
    return min(min(p.x, p.y), p.z);
}

ZV_INLINE float MaxColor(float4 p)
{
    return max(max(p.x, p.y), p.z);
}

/// Draws a colour toward the grey of its luma until it lies in [0, 1].
ZV_INLINE float4 ClipColor(float4 p)
{
    const float luma = GetLuma601(p);
    const float lowest = MinColor(p);
    const float highest = MaxColor(p);
    const float belowBlack = lowest < -FLT_MIN ? fdividef(luma, luma - lowest) : 1.0f;
    const float aboveWhite = highest > 1.0f ? fdividef(1.0f - luma, highest - luma) : 1.0f;
    return WithAlpha4(luma + (p - luma) * (belowBlack * aboveWhite), p.w);
}

ZV_INLINE float4 SetLuma(float4 p, float luma)
{
    return ClipColor(WithAlpha4(p + (luma - GetLuma601(p)), p.w));
}

ZV_INLINE float GetSaturation(float4 p)
{
    return saturate(MaxColor(p) - MinColor(p));
}

/// Stretches the colour so that its channels run from 0 to `saturation`. Grey becomes black.
ZV_INLINE float4 SetSaturation(float4 p, float saturation)
{
    const float lowest = MinColor(p);
    return WithAlpha4((p - lowest) * fdividef(saturation, max(MaxColor(p) - lowest, FLT_MIN)), p.w);
}

/// Unlike a separable mode's, `color` shows even where the lower pixel is transparent.
ZV_INLINE float4 CompositeColor4(float4 a, float4 b, float4 color, float opacity)
{
    return CompositeBlended4(WithAlpha4(color, a.w), b, color, opacity);
}

ZV_BLEND_PIXELS(kBlendMode_Hue,
                CompositeColor4(a, b, SetLuma(SetSaturation(a, GetSaturation(b)), GetLuma601(b)), opacity))
ZV_BLEND_PIXELS(kBlendMode_Saturation,
                CompositeColor4(a, b, SetLuma(SetSaturation(b, GetSaturation(a)), GetLuma601(b)), opacity))
ZV_BLEND_PIXELS(kBlendMode_Color, CompositeColor4(a, b, SetLuma(a, GetLuma601(b)), opacity))
ZV_BLEND_PIXELS(kBlendMode_Luminosity, CompositeColor4(a, b, SetLuma(b, GetLuma601(a)), opacity))

ZV_INLINE bool IsDarker(float4 p, float4 q, int width)
{
    return width <= kWidestRec601Picture ? GetLuma601(p) < GetLuma601(q) : GetLuma709(p) < GetLuma709(q);
}

/// Lays `a` over `b` where it wins, and wherever there is nothing below it.
ZV_INLINE float4 CompositeWinner4(float4 a, float4 b, bool upperWins, float opacity)
{
    const float upperAlpha = opacity * a.w;
    if (fIsLessThanOrEqual(upperAlpha, 0.0f))
        return b;
    if (fIsLessThanOrEqual(b.w, 0.0f))
        return WithAlpha4(a, upperAlpha);
    return upperWins ? CompositeBlended4(a, b, a, opacity) : b;
}

ZV_BLEND_PIXELS(kBlendMode_DarkerColor, CompositeWinner4(a, b, IsDarker(a, b, width), opacity))
ZV_BLEND_PIXELS(kBlendMode_LighterColor, CompositeWinner4(a, b, IsDarker(b, a, width), opacity))

ZV_INLINE bool DissolveShowsUpper(float upperAlpha, int x, int y)
{
    if (fIsLessThanOrEqual(upperAlpha, 0.0f))
        return false;
    return fIsGreaterThanOrEqual(upperAlpha, 1.0f) || Rand2D(x, y) <= (int)(upperAlpha * (float)kRandMax);
}

ZV_BLEND_PIXELS(kBlendMode_Dissolve, DissolveShowsUpper(a.w* opacity, x, y) ? a : b)

#undef ZV_BLEND_CHANNELS
#undef ZV_BLEND_PIXELS
