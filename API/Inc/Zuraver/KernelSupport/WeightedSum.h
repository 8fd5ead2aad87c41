// Mixing two colours, as they are or in linear light.
#pragma once

#include "PixelUtils.h"

/// x to the power kDisplayGamma for x in [0, 1], without a logarithm. Exact at both ends; in between, off by at most
/// 1.2e-6 once it is gamma-coded again.
ZV_INLINE float4 FractionToLinear4(float4 x)
{
    // x^2.4 is x^2 times t^1.6, where t is the fourth root. The polynomial is the minimax fit of t^1.6 for that error.
    const float4 d = sqrtf(sqrtf(x)) - 1.0f;
    return x * x *
           (1.0f +
            d * (1.59978762f + d * (0.475618134f + d * (-0.091012556f + d * (-0.0428674737f + d * -0.0689852461f)))));
}

/// The sum of two gamma-coded colours, each times its weight, taken in linear light if `linear`. Alpha is meaningless.
ZV_INLINE float4 WeightedSum4(float4 p, float pWeight, float4 q, float qWeight, int linear)
{
    if (!linear)
        return p * pWeight + q * qWeight;

    // The power of a product is the product of the powers, so the larger value can stay outside the sum. That leaves
    // one general power where there would be three.
    const int4 pIsLarger = fabs(p) >= fabs(q);
    const float4 pWeights = pWeight;
    const float4 qWeights = qWeight;
    const float4 larger = pIsLarger ? p : q;
    const float4 largerWeight = pIsLarger ? pWeights : qWeights;
    const float4 smallerWeight = pIsLarger ? qWeights : pWeights;
    const float4 ratio = fdividef(min(fabs(p), fabs(q)), max(fabs(larger), FLT_MIN));
    const float4 sum = largerWeight + (p * q < 0.0f ? -smallerWeight : smallerWeight) * FractionToLinear4(ratio);
    return larger * Power4(sum, 1.0f / kDisplayGamma);
}
