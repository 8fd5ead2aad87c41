// `inDestWidth` and `inDestHeight` are the right and bottom limits of the destination rectangle, not its size.
#include "MotionLayout.h"
#include "Zuraver/KernelSupport/Composite.h"
#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/Texture.h"

ZV_TEXTURE(inBilinearSrc, Linear);
ZV_TEXTURE(inPointSrc, Point);

/// As the host has it.
typedef enum
{
    kRenderQuality_Draft = 1,
    kRenderQuality_Low,
    kRenderQuality_Medium,
    kRenderQuality_High,
    kRenderQuality_Max,
    kRenderQuality_Invalid
} RenderQuality;

/// The parameter of Keys' cubic convolution. Below -0.5 it sharpens a little.
#define kSharpenFactor (-0.6f)

#define kLeastCoverage 1e-37f

#define COMPOSITE_PARAMETERS                                                                                           \
    (float, inAlphaGain), (BlendMode, inBlendMode), (int, inDoCompositeOver), (int, inLinearComposite)
#define WRITE_RESULT(pixel, image, x, y, isLinearPremultiplied)                                                        \
    WriteCompositedPixel(ConvertComponents_To_RGB(pixel), image, inDestPitch, inDeviceFormat, x, y, inDestWidth,       \
                         inDestHeight, inAlphaGain, inBlendMode, inDoCompositeOver, inLinearComposite,                 \
                         isLinearPremultiplied)

/// `position` is what takes the index of a destination pixel to its centre, as seen from the position point.
ZV_INLINE float2 TransformDestToSrc(float2 dest, float srcAspect, float2 position, float2 anchor, float2 recipScale,
                                    float rotationRadians, float parCorrection)
{
    float2 p = dest + position;
    p.x *= parCorrection;
    if (fIsNotEqual(rotationRadians, 0.0f)) {
        const float cosine = cosf(rotationRadians);
        const float sine = sinf(rotationRadians);
        p = make_float2(p.x * cosine + p.y * fdividef(sine, srcAspect), p.y * cosine - p.x * (sine * srcAspect));
    }
    return p * recipScale + anchor;
}

ZV_KERNEL(MotionKernel, (Texture2D, inBilinearSrc), (Texture2D, inPointSrc), (__global float4*, outDest),
          (int, inSrcPitch), (int, inSrcWidth), (int, inSrcHeight), (int, inSrcPARNumerator),
          (int, inSrcPARDenominator), (int, inDestPitch), (int, inDestOffsetX), (int, inDestOffsetY),
          (int, inDestWidth), (int, inDestHeight), (DevicePixelFormat, inDeviceFormat), (float, inPositionX),
          (float, inPositionY), (float, inAnchorX), (float, inAnchorY), (float, inRecipScaleX), (float, inRecipScaleY),
          (float, inRotationRadians), (float, inPARCorrection), COMPOSITE_PARAMETERS, (RenderQuality, inQuality))
{
    (void)inSrcPitch;
    const int x = KernelX() + inDestOffsetX;
    const int y = KernelY() + inDestOffsetY;
    if (x >= inDestWidth || y >= inDestHeight)
        return;

    const float2 src =
        TransformDestToSrc(make_float2(x, y), fdividef((float)inSrcPARNumerator, (float)inSrcPARDenominator),
                           make_float2(inPositionX, inPositionY), make_float2(inAnchorX, inAnchorY),
                           make_float2(inRecipScaleX, inRecipScaleY), inRotationRadians, inPARCorrection);
    const float4 inside = 0.5f + make_float4(src.x, src.y, (float)inSrcWidth - src.x, (float)inSrcHeight - src.y);
    if (!(inside.x > 0.0f && inside.y > 0.0f && inside.z > 0.0f && inside.w > 0.0f))
        return;

    const float4 shares = saturate(inside);
    // An unspecified quality is -1, which OpenCL C, where the enumeration is unsigned, would take for the highest.
    float4 pixel = (int)inQuality >= kRenderQuality_Low ? ReadTexture(inBilinearSrc, src.x, src.y)
                                                        : ReadTexel(inPointSrc, (int)src.x, (int)src.y);
    pixel.w *= shares.x * shares.y * shares.z * shares.w;
    WRITE_RESULT(pixel, outDest, x, y, false);
}

ZV_KERNEL(MotionPrepSourceKernel, (const __global float4*, srcFrame), (__global float4*, inDest),
          (DevicePixelFormat, inDeviceFormat), (int, width), (int, height), (int, srcPitch), (int, dstPitch), inXY)
{
    if (!IsInside(inXY, width, height))
        return;
    const float4 pixel = ReadPixel(srcFrame, srcPitch, inDeviceFormat, inXY.x, inXY.y);
    WritePixel(PremultiplyLinearize4(pixel), inDest, dstPitch, inDeviceFormat, inXY.x, inXY.y);
}

/// The cubic's weight at a distance of 1 + f, for f from 0 to 1.
ZV_INLINE float GetW0(float f)
{
    return (kSharpenFactor + (-2.0f * kSharpenFactor + kSharpenFactor * f) * f) * f;
}

/// The cubic's weight at a distance of f, from 0 to 1.
ZV_INLINE float GetW1(float f)
{
    return ((kSharpenFactor + 2.0f) * f - (kSharpenFactor + 3.0f)) * f * f + 1.0f;
}

ZV_INLINE float CubicInterpolationKernel(float x)
{
    const float distance = fabsf(x);
    return distance >= 2.0f ? 0.0f : distance >= 1.0f ? GetW0(distance - 1.0f) : GetW1(distance);
}

/// For the four texels around a point that lies f past the centre of the second.
ZV_INLINE float4 CubicWeights(float f)
{
    return make_float4(GetW0(f), GetW1(f), GetW1(1.0f - f), GetW0(1.0f - f));
}

/// The weighted sum of the texel at (x, y) and the three to its right.
ZV_INLINE float4 SampleRow(Texture2D inPointSrc, int x, int y, float4 weights)
{
    return ReadTexel(inPointSrc, x, y) * weights.x + ReadTexel(inPointSrc, x + 1, y) * weights.y +
           ReadTexel(inPointSrc, x + 2, y) * weights.z + ReadTexel(inPointSrc, x + 3, y) * weights.w;
}

/// `size` is the texture's.
ZV_INLINE float4 BicubicTex2D(Texture2D inPointSrc, float2 point, float2 size)
{
    // Further out all sixteen texels are those of the edge, and the position might not fit in an int.
    const float2 centred = min(max(point - 0.5f, -1.0f), size);
    const int2 first = convert_int2(centred + 1.0f) - 2;
    const float2 fraction = centred - convert_float2(first + 1);
    const float4 across = CubicWeights(fraction.x);
    const float4 down = CubicWeights(fraction.y);
    return SampleRow(inPointSrc, first.x, first.y, across) * down.x +
           SampleRow(inPointSrc, first.x, first.y + 1, across) * down.y +
           SampleRow(inPointSrc, first.x, first.y + 2, across) * down.z +
           SampleRow(inPointSrc, first.x, first.y + 3, across) * down.w;
}

/// Brings an alpha that the cubic's lobes have pushed out of range back, and keeps the colour.
ZV_INLINE float4 LimitPremultipliedAlpha(float4 pixel)
{
    if (pixel.w < 0.0f)
        return make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    return pixel.w > 1.0f ? WithAlpha4(pixel * fdividef(1.0f, pixel.w), 1.0f) : pixel;
}

ZV_KERNEL(HorizontalOnlyScaleKernel, (Texture2D, inPointSrc), (__global float4*, outDest), (int, inSrcWidth),
          (int, inSrcHeight), (int, inDestPitch), (int, inDestWidth), (int, inDestHeight),
          (DevicePixelFormat, inDeviceFormat), (float, inPositionX), (float, inAnchorX), (float, inRecipScaleX),
          (float, inTransformY), COMPOSITE_PARAMETERS, inXY, inThreadID,
          ZV_LOCAL_ARRAY(float, Xcoeffs, 4 * kMotionRowGroupSize))
{
    const float srcX = ((float)inXY.x + inPositionX) * inRecipScaleX + inAnchorX;
    // Further out all four texels are those of the edge, and the position might not fit in an int.
    const float sampleX = min(max(srcX, -0.5f), (float)inSrcWidth + 0.5f);
    const float firstX = floor(sampleX - 1.5f);
    // A column has the same four weights in every row, so the first four rows work out one each.
    __local float* column = Xcoeffs + inThreadID.x;
    if (inThreadID.y < 4)
        column[inThreadID.y * kMotionRowGroupSize] =
            CubicInterpolationKernel(sampleX - 0.5f - (firstX + (float)inThreadID.y));
    SyncThreads();
    if (!IsInside(inXY, inDestWidth, inDestHeight))
        return;

    // The ends of a row cover the pixels that they cross in part, as the edges of the quadrilateral do: the share of
    // the pixel that the source's span of the row overlaps, on each side of the pixel's centre up to half a pixel.
    const float destPerSrc = fdividef(1.0f, inRecipScaleX);
    const float coverage = saturate(min(srcX * destPerSrc, 0.5f) + min(((float)inSrcWidth - srcX) * destPerSrc, 0.5f));
    const float srcY = (float)inXY.y + inTransformY;
    float4 pixel = 0.0f;
    if (coverage > 0.0f && srcY >= 0.0f && srcY < (float)inSrcHeight) {
        const float4 weights = make_float4(column[0], column[kMotionRowGroupSize], column[2 * kMotionRowGroupSize],
                                           column[3 * kMotionRowGroupSize]);
        pixel = SampleRow(inPointSrc, (int)firstX, (int)srcY, weights) *
                (coverage * fdividef(1.0f, weights.x + weights.y + weights.z + weights.w));
    }
    WRITE_RESULT(LimitPremultipliedAlpha(pixel), outDest, inXY.x, inXY.y, true);
}

/// How far a pixel reaches inside an edge: its distance from the line through `point`. Up to 1, it is the share of the
/// pixel that lies inside.
ZV_INLINE float Falloff(float2 pixel, float2 point, float2 direction)
{
    return direction.y * (point.x - pixel.x) - direction.x * (point.y - pixel.y);
}

/// The share of a pixel that lies between two opposite edges, from its falloffs at each. Those add up to 1 more than
/// the distance between the edges, which bounds the share where the picture is narrower than a pixel.
ZV_INLINE float Between(float falloff, float opposite)
{
    return saturate(min(min(falloff, opposite), falloff + opposite - 1.0f));
}

/// The (u, v) at which the ray from the eye through `point` meets corner + u edge1 + v edge2, after Moeller and
/// Trumbore. The ray's length cancels out.
ZV_INLINE float2 ComputeUV(float3 eye, float3 corner, float3 edge1, float3 edge2, float2 point)
{
    const float3 ray = make_float3(point.x, point.y, 0.0f) - eye;
    const float3 normal = cross(ray, edge2);
    const float3 toEye = eye - corner;
    return make_float2(dot(toEye, normal), dot(ray, cross(toEye, edge1))) * fdividef(1.0f, dot(edge1, normal));
}

ZV_KERNEL(MotionRenderQuadKernel, (Texture2D, inPointSrc), (__global float4*, inDest), (int, inSrcWidth),
          (int, inSrcHeight), (int, inDestPitch), (int, inDestOffsetX), (int, inDestOffsetY), (int, inDestWidth),
          (int, inDestHeight), (DevicePixelFormat, inDeviceFormat), COMPOSITE_PARAMETERS, (float4, inQuadV0),
          (float4, inQuadE1), (float4, inQuadE2), (float4, inQuadP), (float2, inQuadC0), (float2, inQuadC1),
          (float2, inQuadC2), (float2, inQuadC3), (float2, inQuadD0), (float2, inQuadD1), (float2, inQuadD2),
          (float2, inQuadD3))
{
    const int x = KernelX() + inDestOffsetX;
    const int y = KernelY() + inDestOffsetY;
    if (x >= inDestWidth || y >= inDestHeight)
        return;

    const float2 index = make_float2(x, y);
    const float coverage = Between(Falloff(index, inQuadC0, inQuadD0), Falloff(index, inQuadC2, inQuadD2)) *
                           Between(Falloff(index, inQuadC1, inQuadD1), Falloff(index, inQuadC3, inQuadD3));
    if (coverage < kLeastCoverage) {
        if (!inDoCompositeOver)
            WritePixel(make_float4(0.0f, 0.0f, 0.0f, 0.0f), inDest, inDestPitch, inDeviceFormat, x, y);
        return;
    }

    const float2 uv = ComputeUV(inQuadP.xyz, inQuadV0.xyz, inQuadE1.xyz, inQuadE2.xyz, index + 0.5f);
    const float2 size = make_float2(inSrcWidth, inSrcHeight);
    const float4 pixel = BicubicTex2D(inPointSrc, uv * size, size) * coverage;
    WRITE_RESULT(LimitPremultipliedAlpha(pixel), inDest, x, y, true);
}
