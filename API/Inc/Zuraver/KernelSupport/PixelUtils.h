// Pixel arithmetic. It is written on (b, g, r, a) vectors, in the functions whose names end in 4, and offered on
// PixelRGB too.
#pragma once

#include "FloatingPoint.h"
#include "PixelRGB.h"

// Converts pixels between straight, gamma-coded colour and linear, premultiplied colour, and does
// component-wise arithmetic on them. The power and the product with alpha act on all four
// components, so the vector functions put alpha back afterwards through WithAlpha4. The PixelRGB
// functions that return a pixel convert to a vector, work there and convert back. Coding is a
// plain power with no linear part near black, and both directions share this constant so that they
// cancel out.
#define kDisplayGamma 2.4f

// Negative values keep their sign: 0.5 gives about 0.19, and -0.5 about -0.19.
ZV_INLINE float ToLinearColor(float v)
{
    return Power(v, kDisplayGamma);
}

ZV_INLINE float FromLinearColor(float v)
{
    return Power(v, 1.0f / kDisplayGamma);
}

ZV_INLINE float4 WithAlpha4(float4 p, float alpha)
{
    p.w = alpha;
    return p;
}

/// Alpha passes through.
ZV_INLINE float4 ToLinearColor4(float4 p)
{
    return WithAlpha4(Power4(p, kDisplayGamma), p.w);
}

/// Alpha passes through.
ZV_INLINE float4 FromLinearColor4(float4 p)
{
    return WithAlpha4(Power4(p, 1.0f / kDisplayGamma), p.w);
}

ZV_INLINE float4 Premultiply4(float4 p)
{
    // The product squares alpha too, hence the restore: (0.2, 0.4, 0.6, 0.5) becomes (0.1, 0.2,
    // 0.3, 0.5).
    return WithAlpha4(p * p.w, p.w);
}

/// Saturates alpha first. A pixel that is all but transparent becomes transparent black.
ZV_INLINE float4 Unpremultiply4(float4 p)
{
    const float alpha = saturate(p.w);
    // The epsilon counts alpha up to about 0.000008 as zero, which bounds the reciprocal below at
    // about 125000.
    if (fIsLessThanOrEqual(alpha, 0.0f))
        return make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    return WithAlpha4(p * fdividef(1.0f, alpha), alpha);
}

/// Saturates alpha first.
ZV_INLINE float4 PremultiplyLinearize4(float4 p)
{
    // Colour must be linear before alpha scales it, or the power would apply to alpha's share as
    // well.
    return Premultiply4(WithAlpha4(ToLinearColor4(p), saturate(p.w)));
}

ZV_INLINE float4 UnpremultiplyUnlinearize4(float4 p)
{
    // Undoes PremultiplyLinearize4 in reverse order, so alpha is divided out while colour is still
    // linear.
    return FromLinearColor4(Unpremultiply4(p));
}

// Alpha is added too and nothing is clamped: two opaque pixels give an alpha of 2.
ZV_INLINE PixelRGB AddPixels(PixelRGB p, PixelRGB q)
{
    return ConvertComponents_To_RGB(ConvertRGB_To_Components(p) + ConvertRGB_To_Components(q));
}

ZV_INLINE PixelRGB SubtractPixels(PixelRGB p, PixelRGB q)
{
    return ConvertComponents_To_RGB(ConvertRGB_To_Components(p) - ConvertRGB_To_Components(q));
}

ZV_INLINE PixelRGB MultiplyPixels(PixelRGB p, PixelRGB q)
{
    return ConvertComponents_To_RGB(ConvertRGB_To_Components(p) * ConvertRGB_To_Components(q));
}

// Divides alpha as well, so no component of `q` may be zero, alpha included.
ZV_INLINE PixelRGB DividePixels(PixelRGB p, PixelRGB q)
{
    return ConvertComponents_To_RGB(fdividef(ConvertRGB_To_Components(p), ConvertRGB_To_Components(q)));
}

ZV_INLINE PixelRGB MultiplyPixel(PixelRGB p, float s)
{
    return ConvertComponents_To_RGB(ConvertRGB_To_Components(p) * s);
}

ZV_INLINE PixelRGB DividePixel(PixelRGB p, float s)
{
    return ConvertComponents_To_RGB(fdividef(ConvertRGB_To_Components(p), make_float4(s, s, s, s)));
}

/// Alpha included.
ZV_INLINE PixelRGB PowerPixels(PixelRGB p, float s)
{
    return ConvertComponents_To_RGB(Power4(ConvertRGB_To_Components(p), s));
}

ZV_INLINE PixelRGB AbsPixels(PixelRGB p)
{
    return ConvertComponents_To_RGB(fabsf(ConvertRGB_To_Components(p)));
}

// Limits alpha to the same range. `low` must not exceed `high`.
ZV_INLINE PixelRGB ClampPixel(PixelRGB p, float low, float high)
{
    return ConvertComponents_To_RGB(clamp(ConvertRGB_To_Components(p), low, high));
}

// Replaces alpha without dividing it out, so premultiplied colour stays darkened.
ZV_INLINE PixelRGB OpaquePixel(PixelRGB p)
{
    return ConvertComponents_To_RGB(WithAlpha4(ConvertRGB_To_Components(p), 1.0f));
}

ZV_INLINE PixelRGB PremultiplyPixel(PixelRGB p)
{
    return ConvertComponents_To_RGB(Premultiply4(ConvertRGB_To_Components(p)));
}

ZV_INLINE PixelRGB UnpremultiplyPixel(PixelRGB p)
{
    return ConvertComponents_To_RGB(Unpremultiply4(ConvertRGB_To_Components(p)));
}

ZV_INLINE PixelRGB PremultiplyLinearizePixel(PixelRGB p)
{
    return ConvertComponents_To_RGB(PremultiplyLinearize4(ConvertRGB_To_Components(p)));
}

ZV_INLINE PixelRGB UnpremultiplyUnlinearizePixel(PixelRGB p)
{
    return ConvertComponents_To_RGB(UnpremultiplyUnlinearize4(ConvertRGB_To_Components(p)));
}

/// The largest component, alpha included.
ZV_INLINE float MaxPixel(PixelRGB p)
{
    return max(max(p.b, p.g), max(p.r, p.a));
}
