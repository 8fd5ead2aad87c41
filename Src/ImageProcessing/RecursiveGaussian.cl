// The two recursions that RecursiveGaussian.h describes, one value at a time.
#pragma once

#include "Zuraver/KernelSupport/KernelCore.h"

typedef struct
{
    float4 causal;
    float4 antiCausal;
} Coefficients;

/// A kernel's parameters for the host's GaussianCoefficients.
#define ZV_COEFFICIENT_PARAMETERS                                                                                      \
    (float, n_plus0), (float, n_plus1), (float, neg_d_plus1), (float, neg_d_plus2), (float, n_minus1),                 \
        (float, n_minus2), (float, neg_d_minus1), (float, neg_d_minus2)

/// Those parameters as Coefficients.
#define ZV_COEFFICIENTS                                                                                                \
    MakeCoefficients(make_float4(n_plus0, n_plus1, neg_d_plus1, neg_d_plus2),                                          \
                     make_float4(n_minus1, n_minus2, neg_d_minus1, neg_d_minus2))

ZV_INLINE Coefficients MakeCoefficients(float4 causal, float4 antiCausal)
{
    const Coefficients coefficients = {causal, antiCausal};
    return coefficients;
}

/// The inputs and outputs one and two steps ago.
typedef struct
{
    float x1, x2, y1, y2;
} History;

/// The history after a long run of one input and one output.
ZV_INLINE History ConstantHistory(float x, float y)
{
    const History history = {x, x, y, y};
    return history;
}

/// The history after the next input. Its y1 is the output for that input.
ZV_INLINE History Advance(History past, float x, Coefficients coefficients, bool forward)
{
    const float4 k = forward ? coefficients.causal : coefficients.antiCausal;
    const float fed = forward ? k.x * x + k.y * past.x1 : k.x * past.x1 + k.y * past.x2;
    const History next = {x, past.x1, fed + k.w * past.y2 + k.z * past.y1, past.y1};
    return next;
}

/// Replaces `count` values, `stride` apart, with the outputs of the causal or the anti-causal recursion.
ZV_INLINE History FilterRun(History history, __local float* values, int count, int stride, Coefficients coefficients,
                            bool forward)
{
#pragma unroll 4
    for (int step = 0; step < count; ++step) {
        __local float* value = values + (forward ? step : count - 1 - step) * stride;
        history = Advance(history, *value, coefficients, forward);
        *value = history.y1;
    }
    return history;
}
