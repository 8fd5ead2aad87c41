// Fast, approximate arithmetic, and comparisons that tolerate its error. Kernels are compiled on the promise that no
// value is infinite or NaN, so keep operands inside each function's domain.
#pragma once

#include "KernelCore.h"

// These take floats and vectors alike.
#define fdividef(x, y) native_divide(x, y)
#define fabsf(x) fabs(x)
#define rsqrtf(x) native_rsqrt(x)
#define sqrtf(x) native_sqrt(x)
#define cosf(x) native_cos(x)
#define sinf(x) native_sin(x)
#define logf(x) native_log(x)
#define LERP(a, b, s) mix(a, b, s)

#define atan2f(x, y) atan2(x, y)

#define kFloatEpsilon 0.000008f

/// |x| to the power p > 0 with the sign of x, for each component.
ZV_INLINE float4 Power4(float4 x, float p)
{
    // This is how a GPU evaluates native_powr, and on a CPU it is many times faster. Zero has no logarithm.
    const float4 zero = 0.0f;
    const float4 one = 1.0f;
    const int4 isZero = fabs(x) < FLT_MIN;
    const float4 power = native_exp2(p * native_log2(select(fabs(x), one, isZero)));
    return select(select(power, -power, x < zero), zero, isZero);
}

ZV_INLINE float Power(float x, float p)
{
    return Power4(make_float4(x, x, x, x), p).x;
}

ZV_INLINE bool fIsEqual(float a, float b)
{
    return fabsf(a - b) < kFloatEpsilon;
}

ZV_INLINE bool fIsNotEqual(float a, float b)
{
    return !fIsEqual(a, b);
}

/// Like the three that follow, also true for values that are equal within the epsilon.
ZV_INLINE bool fIsLessThan(float a, float b)
{
    return a - kFloatEpsilon < b;
}

ZV_INLINE bool fIsLessThanOrEqual(float a, float b)
{
    return a - kFloatEpsilon <= b;
}

ZV_INLINE bool fIsGreaterThan(float a, float b)
{
    return a + kFloatEpsilon > b;
}

ZV_INLINE bool fIsGreaterThanOrEqual(float a, float b)
{
    return a + kFloatEpsilon >= b;
}
