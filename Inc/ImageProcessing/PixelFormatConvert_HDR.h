// From the hub's R'G'B' to PQ and HLG signals. Light is (unused, R, G, B), and 1 is 100 cd/m².
#pragma once

#include "PixelFormatConvert_Common.h"

__constant float kLight709_To_709[9] = {
    1.0f, 0.0f, 0.0f, // R
    0.0f, 1.0f, 0.0f, // G
    0.0f, 0.0f, 1.0f, // B
};

/// With D65 white.
__constant float kLight709_To_P3[9] = {
    0.822457f,  0.177543f,  0.0f,      // R
    0.0331932f, 0.966807f,  -2e-7f,    // G
    0.017085f,  0.0724098f, 0.910505f, // B
};

/// ITU-R BT.2087.
__constant float kLight709_To_2020[9] = {
    0.627402f,  0.329292f,  0.0433061f, // R
    0.0690955f, 0.919544f,  0.0113602f, // G
    0.0163937f, 0.0880281f, 0.895578f,  // B
};

// The curves take three powers in a row, and PQ multiplies the error of its last logarithm by 79, while OpenCL promises
// no accuracy for the native functions. These polynomials keep every device within a small part of a code. Their terms
// are paired, so that few steps wait for one another: on a CPU device that makes them three times as fast as Power4.

#define kMantissaBits 23
#define kExponentBias 127

/// For positive, normal numbers. A minimax fit around 1, off by at most 2.2e-6.
ZV_INLINE float4 FittedLog2(float4 x)
{
    const float kRootOfHalf = 0.70710678f;
    const int4 exponent = (as_int4(x) - as_int(kRootOfHalf)) >> kMantissaBits;
    const float4 t = as_float4(as_int4(x) - exponent * (1 << kMantissaBits)) - 1.0f;
    const float4 t2 = t * t;
    return (convert_float4(exponent) + t * 1.4427135f) + t2 * (t * 0.479347081f - 0.721131735f) +
           t2 * t2 * ((t * 0.322165583f - 0.367491927f) - t2 * 0.206596502f);
}

/// For |x| below 126. A minimax fit from 0 to 1, off by at most 3e-6 of the result.
ZV_INLINE float4 FittedExp2(float4 x)
{
    const int4 exponent = convert_int4(x + (float)kExponentBias);
    const float4 t = x - convert_float4(exponent - kExponentBias);
    const float4 t2 = t * t;
    return as_float4(exponent << kMantissaBits) *
           ((1.0f + t * 0.693044784f) + t2 * ((0.241280673f + t * 0.0522414862f) + t2 * 0.0134272964f));
}

/// Good to the last few bits for a quotient within a fifth of 1, whose natural logarithm is 2 artanh t.
ZV_INLINE float4 Log2OfQuotient(float4 dividend, float4 divisor)
{
    const float4 t = (dividend - divisor) / (dividend + divisor);
    const float4 t2 = t * t;
    return 2.0f * M_LOG2E_F * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f)));
}

/// x is first brought within limits that keep the result a normal number, and beyond which no code changes.
ZV_INLINE float4 PositivePower(float4 x, float p)
{
    return FittedExp2(p * FittedLog2(clamp(x, 1e-12f, 1e12f)));
}

/// The light of a hub pixel in other primaries, with what is negative there cut off. Alpha plays no part.
ZV_INLINE float4 DisplayLight(float4 pixel, __constant float* primaries)
{
    const float4 magnitude = PositivePower(fabs(pixel), kDisplayGamma);
    const float4 light = select(magnitude, -magnitude, pixel < 0.0f);
    return fmax(ColorSpaceConvert(SwapComponentOrder(light), primaries), 0.0f);
}

/// The inverse EOTF of SMPTE ST 2084.
ZV_INLINE float4 EncodePQ(float4 light)
{
    const float kWhiteOverPeak = 0.01f;
    const float kM1 = 0.1593017578125f;
    const float kM2 = 78.84375f;
    const float kC1 = 0.8359375f;
    const float kC2 = 18.8515625f;
    const float kC3 = 18.6875f;

    const float4 p = PositivePower(light * kWhiteOverPeak, kM1);
    return FittedExp2(kM2 * Log2OfQuotient(kC2 * p + kC1, kC3 * p + 1.0f));
}

/// The inverse OOTF of ITU-R BT.2100 for a display of 1000 cd/m², whose system gamma is 1.2, and then the OETF.
ZV_INLINE float4 EncodeHLG(float4 light)
{
    const float kWhiteOverPeak = 0.1f;
    const float4 display = light * kWhiteOverPeak;
    const float4 luminance = dot(display.yzw, make_float3(0.2627f, 0.6780f, 0.0593f));
    const float4 scene = display * PositivePower(luminance, -1.0f / 6.0f);

    // The standard's a ln(12 v - b) + c, with the 12 taken out of the logarithm.
    const float kKnee = 1.0f / 12.0f;
    const float kA = 0.17883277f;
    const float kB = 0.02372241f;
    const float kC = 1.00429347f;
    return select(kA * M_LN2_F * FittedLog2(fmax(scene, kKnee) - kB) + kC, sqrtf(3.0f * scene), scene < kKnee);
}

/// Each code is in the upper 12 bits of its word.
typedef struct
{
    ushort r, g, b;
} PixelRGB12;

/// Truncates the codes, which are (unused, R, G, B).
ZV_INLINE void WriteHDRPixel(float4 codes, int bits, __global void* destination, int pitch,
                             DevicePixelFormat deviceFormat, int x, int y)
{
    if (bits == 10) {
        WritePixelFormat_444(SwapComponentOrder(codes), destination, pitch, kPixelFormat_RGB_444_10u, deviceFormat, x,
                             y);
        return;
    }
    const ushort4 words = convert_ushort4(convert_int4(codes) << 4);
    __global PixelRGB12* pixel = (__global PixelRGB12*)destination + PixelIndex(pitch, x, y);
    pixel->r = words.y;
    pixel->g = words.z;
    pixel->b = words.w;
}
