#include "ImageProcessing/PixelFormatConvert_420.h"

// The whole picture, luma rows and then chroma rows. A texel is two luma samples, or Cb and Cr.
ZV_TEXTURE(inTexture, Linear);

/// Cb and Cr for pixel (x, y). The filter only interpolates along a row: above and below lie luma, or the other field.
ZV_INLINE float2 ReadChroma(Texture2D inTexture, ConversionPixelFormat format, int height, int x, int y)
{
    const int chromaRows = (height + 1) / 2;
    const int step = IsFieldCoded(format) ? 2 : 1;
    const int field = y & (step - 1);
    const int lastRow = (chromaRows - 1 - field) / step;

    const float position = clamp(ChromaY(y, format) - 0.5f, 0.0f, (float)lastRow);
    const int row = (int)position;
    const float top = 2 * chromaRows + field + 0.5f;
    const float2 above = ReadTexture(inTexture, ChromaX(x, format), top + step * row).xy;
    const float2 below = ReadTexture(inTexture, ChromaX(x, format), top + step * min(row + 1, lastRow)).xy;
    return above + (below - above) * (position - row);
}

/// Converts two neighbouring pixels: of one line, or for a field format of one line of each field.
ZV_INLINE void ConvertPairs(Texture2D inTexture, ConversionPixelFormat format, __global float4* destination, int pitch,
                            DevicePixelFormat deviceFormat, int width, int height, uint2 item)
{
    const int lines = IsFieldCoded(format) ? 2 : 1;
    const int left = 2 * (int)item.x;
    const int top = lines * (int)item.y;
    for (int y = top; y < min(top + lines, height); ++y) {
        const float2 luma = ReadTexture(inTexture, item.x + 0.5f, y + 0.5f).xy;
        for (int x = left; x < min(left + 2, width); ++x) {
            const float2 chroma = ReadChroma(inTexture, format, height, x, y);
            WritePixel(SamplesToHub(x == left ? luma.x : luma.y, chroma.x, chroma.y, format), destination, pitch,
                       deviceFormat, x, y);
        }
    }
}

#define ZV_NV12_TO_HUB(format, descriptor)                                                                             \
    ZV_KERNEL(ZV_NV12_KERNEL(format), (Texture2D, inTexture), (__global float4*, outDest), (int, inDestPitch),         \
              (DevicePixelFormat, inDestDeviceFormat), (int, inWidth), (int, inHeight), inXY)                          \
    {                                                                                                                  \
        ConvertPairs(inTexture, descriptor, outDest, inDestPitch, inDestDeviceFormat, inWidth, inHeight, inXY);        \
    }
ZV_NV12_SOURCES(ZV_NV12_TO_HUB)

#include "NV12Decoder.cl"
