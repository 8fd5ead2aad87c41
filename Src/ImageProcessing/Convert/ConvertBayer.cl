// Each work item demosaics one cell, R G / G B. A name such as g21 is the sample of that colour 2 to the right of the
// cell's red one and 1 down; 9 stands for -1 and 8 for -2.
#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/PixelUtils.h"

#define kMatrixSide 3
#define kMatrixSize (kMatrixSide * kMatrixSide)

typedef struct
{
    int x, y;
    bool atLeft, atRight, atTop, atBottom;
} Place;

typedef struct
{
    const __global float* samples; ///< Of the row that is read first.
    int pitch;
    bool withGamma; ///< Whether samples are read into the Vivara space, which is that of the display's gamma.
} Mosaic;

/// The cell's samples and the ring around them. Beyond the picture stands the cell's own sample of the same colour.
typedef struct
{
    float b99, g09, b19;
    float g90, r00, g10, r20;
    float b91, g01, b11, g21;
    float r02, g12, r22;
} Samples;

typedef struct
{
    float4 p00, p10, p01, p11;
} Cell;

/// The way from the camera's colours to the destination.
typedef struct
{
    __global float4* image;
    int pitch;
    DevicePixelFormat format;
    int height;
    int flip;
    const __local float* matrix;
    float4 clip; ///< Red, green, blue.
    int applyGamma;
} Output;

ZV_INLINE Place PlaceOf(uint2 item, int width, int height)
{
    const int x = 2 * (int)item.x;
    const int y = 2 * (int)item.y;
    const Place place = {x, y, x == 0, x >= width - 2, y == 0, y >= height - 2};
    return place;
}

ZV_INLINE Mosaic MakeMosaic(const __global float* samples, int pitch, int height, int flip, bool withGamma)
{
    const Mosaic mosaic = {samples + (flip ? PixelIndex(pitch, 0, height - 1) : 0), flip ? -pitch : pitch, withGamma};
    return mosaic;
}

ZV_INLINE float Sample(Mosaic mosaic, Place at, int right, int down)
{
    const float value = mosaic.samples[PixelIndex(mosaic.pitch, at.x + right, at.y + down)];
    return mosaic.withGamma ? FromLinearColor(value) : value;
}

ZV_INLINE Samples ReadSamples(Mosaic mosaic, Place at)
{
    Samples s;
    s.r00 = Sample(mosaic, at, 0, 0);
    s.g10 = Sample(mosaic, at, 1, 0);
    s.g01 = Sample(mosaic, at, 0, 1);
    s.b11 = Sample(mosaic, at, 1, 1);
    s.g90 = at.atLeft ? s.g10 : Sample(mosaic, at, -1, 0);
    s.b91 = at.atLeft ? s.b11 : Sample(mosaic, at, -1, 1);
    s.r20 = at.atRight ? s.r00 : Sample(mosaic, at, 2, 0);
    s.g21 = at.atRight ? s.g01 : Sample(mosaic, at, 2, 1);
    s.g09 = at.atTop ? s.g01 : Sample(mosaic, at, 0, -1);
    s.b19 = at.atTop ? s.b11 : Sample(mosaic, at, 1, -1);
    s.r02 = at.atBottom ? s.r00 : Sample(mosaic, at, 0, 2);
    s.g12 = at.atBottom ? s.g10 : Sample(mosaic, at, 1, 2);
    s.b99 = at.atLeft || at.atTop ? s.b11 : Sample(mosaic, at, -1, -1);
    s.r22 = at.atRight || at.atBottom ? s.r00 : Sample(mosaic, at, 2, 2);
    return s;
}

ZV_INLINE Cell DemosaicLinear(Samples s)
{
    const Cell cell = {
        make_float4((s.b99 + s.b19 + s.b91 + s.b11) * 0.25f, (s.g90 + s.g10 + s.g09 + s.g01) * 0.25f, s.r00, 1.0f),
        make_float4((s.b19 + s.b11) * 0.5f, s.g10, (s.r00 + s.r20) * 0.5f, 1.0f),
        make_float4((s.b91 + s.b11) * 0.5f, s.g01, (s.r00 + s.r02) * 0.5f, 1.0f),
        make_float4(s.b11, (s.g10 + s.g01 + s.g21 + s.g12) * 0.25f, (s.r00 + s.r20 + s.r02 + s.r22) * 0.25f, 1.0f)};
    return cell;
}

/// Green at the red or blue site `c`, taken along an edge rather than across it. The other samples lie one or two steps
/// to the north, west, east and south.
ZV_INLINE float VivaraEdgeInterpolate(float n2, float n1, float w2, float w1, float c, float e1, float e2, float s1,
                                      float s2)
{
    const float kEdgeThreshold = 0.0125f;
    const float highPassY = (c - n2) + (c - s2);
    const float highPassX = (c - e2) + (c - w2);
    const float greenY = (s1 + n1) * 0.5f + highPassY * 0.25f;
    const float greenX = (e1 + w1) * 0.5f + highPassX * 0.25f;
    const float axial = (fabs(s1 - n1) + fabs(highPassY)) - (fabs(w1 - e1) + fabs(highPassX));
    if (fabs(axial) < (s1 + w1 + n1 + e1 + s2 + w2 + n2 + e2) * kEdgeThreshold)
        return (greenY + greenX) * 0.5f;
    return axial < 0.0f ? greenY : greenX;
}

/// Every work item of the group must get here. Where red and blue have traded places, so do their columns.
ZV_INLINE void LoadMatrix(__local float* matrix, const __global float* source, int swapRB)
{
    for (int row = ThreadID().x; ThreadID().y == 0 && row < kMatrixSide; row += BlockSize().x) {
        const int first = row * kMatrixSide;
        matrix[first] = source[first + (swapRB ? 2 : 0)];
        matrix[first + 1] = source[first + 1];
        matrix[first + 2] = source[first + (swapRB ? 0 : 2)];
    }
    SyncThreads();
}

ZV_INLINE void WriteRecolored(float4 camera, Output output, int x, int y)
{
    const __local float* m = output.matrix;
    const float4 clipped = fmin(camera, output.clip.zyxw);
    const float4 pixel = make_float4(m[6], m[3], m[0], 0.0f) * clipped.z +
                         make_float4(m[7], m[4], m[1], 0.0f) * clipped.y +
                         make_float4(m[8], m[5], m[2], 0.0f) * clipped.x;
    WritePixel(WithAlpha4(output.applyGamma ? FromLinearColor4(pixel) : pixel, 1.0f), output.image, output.pitch,
               output.format, x, output.flip ? output.height - 1 - y : y);
}

ZV_INLINE void WriteCell(Cell cell, Output output, Place at)
{
    WriteRecolored(cell.p00, output, at.x, at.y);
    WriteRecolored(cell.p10, output, at.x + 1, at.y);
    WriteRecolored(cell.p01, output, at.x, at.y + 1);
    WriteRecolored(cell.p11, output, at.x + 1, at.y + 1);
}

/// Bilinear interpolation in one pass. Samples are floats, whatever inDeviceFormat says.
ZV_KERNEL(PixelFormatConvert_Bayer_To_BGRA_4444_32f_Linear_Kernel, (const __global float*, inSrcBuffer),
          (__global float4*, outDest), (int, inSrcOffset), (int, inSrcPitch), (int, inSrcFlip),
          (DevicePixelFormat, inDeviceFormat), (int, inDestPitch), (int, inDestFlip),
          (DevicePixelFormat, destDeviceFormat), (int, inWidth), (int, inHeight), (int, inSwapRB), (float4, inClip),
          (int, inMatrixOffset), (int, inApplyGamma), ZV_LOCAL_ARRAY(float, matrix, kMatrixSize), inXY)
{
    (void)inDeviceFormat;
    LoadMatrix(matrix, inSrcBuffer + inMatrixOffset, inSwapRB);
    if (!IsInside(inXY * 2, inWidth, inHeight))
        return;
    const Place at = PlaceOf(inXY, inWidth, inHeight);
    const Mosaic mosaic = MakeMosaic(inSrcBuffer + inSrcOffset, inSrcPitch, inHeight, inSrcFlip, false);
    const Output output = {outDest, inDestPitch, destDeviceFormat, inHeight, inDestFlip, matrix, inClip, inApplyGamma};
    WriteCell(DemosaicLinear(ReadSamples(mosaic, at)), output, at);
}

/// The first of two passes. It leaves the camera's colours in the Vivara space, in the order in which it read the rows.
ZV_KERNEL(PixelFormatConvert_Bayer_To_BGRA_4444_32f_Vivara_Green_Kernel, (const __global float*, inSrcBuffer),
          (__global float4*, outDest), (int, inSrcOffset), (int, inSrcPitch), (int, inSrcFlip),
          (DevicePixelFormat, inDeviceFormat), (int, inDestPitch), (DevicePixelFormat, destDeviceFormat),
          (int, inWidth), (int, inHeight), (int, inSwapRB), (int, inApplyGamma), inXY)
{
    (void)inDeviceFormat;
    (void)inSwapRB;
    (void)inApplyGamma;
    if (!IsInside(inXY * 2, inWidth, inHeight))
        return;
    const Place at = PlaceOf(inXY, inWidth, inHeight);
    const Mosaic mosaic = MakeMosaic(inSrcBuffer + inSrcOffset, inSrcPitch, inHeight, inSrcFlip, true);
    const Samples s = ReadSamples(mosaic, at);
    const float r80 = at.atLeft ? s.r00 : Sample(mosaic, at, -2, 0);
    const float r08 = at.atTop ? s.r00 : Sample(mosaic, at, 0, -2);
    const float b31 = at.atRight ? s.b11 : Sample(mosaic, at, 3, 1);
    const float b13 = at.atBottom ? s.b11 : Sample(mosaic, at, 1, 3);

    Cell cell = DemosaicLinear(s);
    cell.p00.y = VivaraEdgeInterpolate(r08, s.g09, r80, s.g90, s.r00, s.g10, s.r20, s.g01, s.r02);
    cell.p11.y = VivaraEdgeInterpolate(s.b19, s.g10, s.b91, s.g01, s.b11, s.g21, b31, s.g12, b13);
    WritePixel(cell.p00, outDest, inDestPitch, destDeviceFormat, at.x, at.y);
    WritePixel(cell.p10, outDest, inDestPitch, destDeviceFormat, at.x + 1, at.y);
    WritePixel(cell.p01, outDest, inDestPitch, destDeviceFormat, at.x, at.y + 1);
    WritePixel(cell.p11, outDest, inDestPitch, destDeviceFormat, at.x + 1, at.y + 1);
}

/// Gives the interpolated reds and blues the detail that green has at the same place.
ZV_INLINE Cell TweakChroma(const __global float4* image, int pitch, DevicePixelFormat format, Place at)
{
#define ZV_PIXEL(right, down) ReadPixel(image, pitch, format, at.x + (right), at.y + (down))
    Cell cell = {ZV_PIXEL(0, 0), ZV_PIXEL(1, 0), ZV_PIXEL(0, 1), ZV_PIXEL(1, 1)};
    const float g00 = cell.p00.y;
    const float g10 = cell.p10.y;
    const float g01 = cell.p01.y;
    const float g11 = cell.p11.y;
    const float g20 = at.atRight ? g01 : ZV_PIXEL(2, 0).y;
    const float g02 = at.atBottom ? g10 : ZV_PIXEL(0, 2).y;
    const float g22 = at.atRight || at.atBottom ? g11 : ZV_PIXEL(2, 2).y;
    const float g99 = at.atLeft || at.atTop ? g11 : ZV_PIXEL(-1, -1).y;
    const float g19 = at.atTop ? g10 : ZV_PIXEL(1, -1).y;
    const float g91 = at.atLeft ? g01 : ZV_PIXEL(-1, 1).y;
#undef ZV_PIXEL

    cell.p10.z += g10 - (g00 + g20) * 0.5f;
    cell.p01.z += g01 - (g00 + g02) * 0.5f;
    cell.p11.z += g11 - (g00 + g20 + g02 + g22) * 0.25f;
    cell.p00.x += g00 - (g99 + g19 + g91 + g11) * 0.25f;
    cell.p10.x += g10 - (g19 + g11) * 0.5f;
    cell.p01.x += g01 - (g91 + g11) * 0.5f;
    return cell;
}

/// The second pass, which needs the greens of the neighbouring cells. Both images have one pitch and format.
ZV_KERNEL(PixelFormatConvert_Bayer_To_BGRA_4444_32f_Vivara_Chroma_Tweak_Kernel, (const __global float4*, inSrcBuffer),
          (__global float4*, outDest), (const __global float*, inMatrixBuffer), (int, inDestPitch), (int, inDestFlip),
          (DevicePixelFormat, inDeviceFormat), (int, inWidth), (int, inHeight), (int, inSwapRB), (float4, inClip),
          (int, inMatrixOffset), (int, inApplyGamma), ZV_LOCAL_ARRAY(float, matrix, kMatrixSize), inXY)
{
    LoadMatrix(matrix, inMatrixBuffer + inMatrixOffset, inSwapRB);
    if (!IsInside(inXY * 2, inWidth, inHeight))
        return;
    const Place at = PlaceOf(inXY, inWidth, inHeight);
    const Cell cell = TweakChroma(inSrcBuffer, inDestPitch, inDeviceFormat, at);
    const Cell light = {ToLinearColor4(cell.p00), ToLinearColor4(cell.p10), ToLinearColor4(cell.p01),
                        ToLinearColor4(cell.p11)};
    const Output output = {outDest, inDestPitch, inDeviceFormat, inHeight, inDestFlip, matrix, inClip, inApplyGamma};
    WriteCell(light, output, at);
}
