// Colour matrices in row order, and their product with a pixel. YPbPr is Y in [0, 1] with chroma around 0; YCbCr is in
// 8-bit code values, less the offsets. Stored pictures depend on the rounding of these constants.
#pragma once

#include "KernelCore.h"

__constant float kRGB32f_To_601YPbPr[9] = {
    0.299f,     0.587f,     0.114f,     // Y
    -0.168736f, -0.331264f, 0.5f,       // Pb
    0.5f,       -0.418688f, -0.081312f, // Pr
};

__constant float k601YPbPr_To_RGB32f[9] = {
    1.0f, 0.0f,       1.402f,     // R
    1.0f, -0.344136f, -0.714136f, // G
    1.0f, 1.772f,     0.0f,       // B
};

__constant float kRGB32f_To_601YCbCr[9] = {
    65.481f,  128.553f, 24.966f,  // Y
    -37.797f, -74.203f, 112.0f,   // Cb
    112.0f,   -93.786f, -18.214f, // Cr
};

__constant float k601YCbCr_To_RGB32f[9] = {
    0.00456621f, 0.0f,         0.00625893f,  // R
    0.00456621f, -0.00153396f, -0.00318811f, // G
    0.00456621f, 0.00791071f,  0.0f,         // B
};

__constant float kRGB8u_To_601YCbCr[9] = {
    65.738f / 256.0f,  129.057f / 256.0f, 25.064f / 256.0f,  // Y
    -37.945f / 256.0f, -74.494f / 256.0f, 112.439f / 256.0f, // Cb
    112.439f / 256.0f, -94.154f / 256.0f, -18.285f / 256.0f, // Cr
};

__constant float k601YCbCr_To_RGB8u[9] = {
    298.082f / 256.0f,
    0.0f,
    408.583f / 256.0f, // R
    298.082f / 256.0f,
    -100.291f / 256.0f,
    -208.120f / 256.0f, // G
    298.082f / 256.0f,
    516.411f / 256.0f,
    0.0f, // B
};

__constant float kRGB8u_To_601YCbCrFullRange[9] = {
    76.544f / 256.0f,  150.272f / 256.0f,  29.184f / 256.0f,  // Y
    -43.027f / 256.0f, -84.471f / 256.0f,  127.498f / 256.0f, // Cb
    127.498f / 256.0f, -106.764f / 256.0f, -20.734f / 256.0f, // Cr
};

__constant float k601YCbCrFullRange_To_RGB8u[9] = {
    1.0f,
    0.0f,
    357.510f / 256.0f, // R
    1.0f,
    -87.755f / 256.0f,
    -182.105f / 256.0f, // G
    1.0f,
    451.860f / 256.0f,
    0.0f, // B
};

__constant float kRGB32f_To_601YCbCrFullRange[9] = {
    76.245f,  149.685f,  29.07f,   // Y
    -42.859f, -84.141f,  127.0f,   // Cb
    127.0f,   -106.347f, -20.653f, // Cr
};

__constant float k601YCbCrFullRange_To_RGB32f[9] = {
    1.0f / 255.0f,
    0.0f,
    357.510f / 65280.0f, // R
    1.0f / 255.0f,
    -87.755f / 65280.0f,
    -182.105f / 65280.0f, // G
    1.0f / 255.0f,
    451.860f / 65280.0f,
    0.0f, // B
};

__constant float kRGB32f_To_709YPbPr[9] = {
    0.2126f,    0.7152f,    0.0722f,    // Y
    -0.114572f, -0.385428f, 0.5f,       // Pb
    0.5f,       -0.454153f, -0.045847f, // Pr
};

__constant float k709YPbPr_To_RGB32f[9] = {
    1.0f, 0.0f,       1.5748f,    // R
    1.0f, -0.187324f, -0.468124f, // G
    1.0f, 1.8556f,    0.0f,       // B
};

__constant float kRGB32f_To_709YCbCr[9] = {
    46.559f,  156.629f,  15.812f,  // Y
    -25.664f, -86.336f,  112.0f,   // Cb
    112.0f,   -101.730f, -10.270f, // Cr
};

__constant float k709YCbCr_To_RGB32f[9] = {
    0.00456621f, 0.0f,         0.00703036f,  // R
    0.00456621f, -0.00083627f, -0.00208984f, // G
    0.00456621f, 0.00828393f,  0.0f,         // B
};

__constant float k709YCbCrFullRange_To_RGB32f[9] = {
    0.00392157f, 0.0f,         0.00615157f,  // R
    0.00392157f, -0.00073174f, -0.00182861f, // G
    0.00392157f, 0.00724844f,  0.0f,         // B
};

__constant float kRGB8u_To_709YCbCr[9] = {
    46.742f / 256.0f,  157.243f / 256.0f,  15.874f / 256.0f,  // Y
    -25.765f / 256.0f, -86.674f / 256.0f,  112.439f / 256.0f, // Cb
    112.439f / 256.0f, -102.129f / 256.0f, -10.310f / 256.0f, // Cr
};

__constant float k709YCbCr_To_RGB8u[9] = {
    298.082f / 256.0f,
    0.0f,
    458.942f / 256.0f, // R
    298.082f / 256.0f,
    -54.592f / 256.0f,
    -136.425f / 256.0f, // G
    298.082f / 256.0f,
    540.775f / 256.0f,
    0.0f, // B
};

__constant float k709YCbCr_To_601YCbCr[9] = {
    1.0f, 0.099312f,  0.191700f,  // Y
    0.0f, 0.989854f,  -0.110653f, // Cb
    0.0f, -0.072453f, 0.983398f,  // Cr
};

__constant float k601YCbCr_To_709YCbCr[9] = {
    1.0f, -0.115550f, -0.207938f, // Y
    0.0f, 1.018640f,  0.114618f,  // Cb
    0.0f, 0.075049f,  1.025327f,  // Cr
};

__constant float kYCbCrOffset[3] = {16.0f, 128.0f, 128.0f};
__constant float kYCbCrFullRangeOffset[3] = {0.0f, 128.0f, 128.0f};

/// Turns (b, g, r, a) into (a, r, g, b), and back.
ZV_INLINE float4 SwapComponentOrder(float4 v)
{
    return v.wzyx;
}

/// Multiplies the colour of (alpha, c0, c1, c2) by a matrix. Alpha passes through.
ZV_INLINE float4 ColorSpaceConvert(float4 v, __constant float* m)
{
    float4 result = make_float4(0.0f, m[0], m[3], m[6]) * v.y + make_float4(0.0f, m[1], m[4], m[7]) * v.z +
                    make_float4(0.0f, m[2], m[5], m[8]) * v.w;
    result.x = v.x;
    return result;
}
