#include "ImageProcessing/PixelFormatConvert_420.h"

// Luma is read at the centres of its texels, where a filter would change nothing but the cost.
ZV_TEXTURE(inYPlaneTexture, Point);
ZV_TEXTURE(inFrameCodedUPlaneTexture, Linear);
ZV_TEXTURE(inFrameCodedVPlaneTexture, Linear);
ZV_TEXTURE(inUpperUPlaneTexture, Linear);
ZV_TEXTURE(inUpperVPlaneTexture, Linear);
ZV_TEXTURE(inLowerUPlaneTexture, Linear);
ZV_TEXTURE(inLowerVPlaneTexture, Linear);

#define ZV_420_TO_HUB(format, descriptor)                                                                              \
    ZV_KERNEL(ZV_TO_HUB_KERNEL(format), (Texture2D, inYPlaneTexture), (Texture2D, inFrameCodedUPlaneTexture),          \
              (Texture2D, inFrameCodedVPlaneTexture), (Texture2D, inUpperUPlaneTexture),                               \
              (Texture2D, inUpperVPlaneTexture), (Texture2D, inLowerUPlaneTexture), (Texture2D, inLowerVPlaneTexture), \
              (__global float4*, outDest), (int, inSrcYPlaneOffset), (int, inSrcFrameUCodedPlaneOffset),               \
              (int, inSrcFrameVCodedPlaneOffset), (int, inSrcUpperUPlaneOffset), (int, inSrcUpperVPlaneOffset),        \
              (int, inSrcLowerUPlaneOffset), (int, inSrcLowerVPlaneOffset), (int, inDestPitch),                        \
              (DevicePixelFormat, inDestDeviceFormat), (int, inWidth), (int, inHeight), inXY)                          \
    {                                                                                                                  \
        if (!IsInside(inXY, inWidth, inHeight))                                                                        \
            return;                                                                                                    \
        const int x = inXY.x;                                                                                          \
        const int y = inXY.y;                                                                                          \
        const float chromaX = ChromaX(x, kPixelFormat_##format);                                                       \
        const float chromaY = ChromaY(y, kPixelFormat_##format);                                                       \
        const float luma = ReadTexel(inYPlaneTexture, inSrcYPlaneOffset + x, y).x;                                     \
        float cb, cr;                                                                                                  \
        if (!IsFieldCoded(kPixelFormat_##format)) {                                                                    \
            cb = ReadTexture(inFrameCodedUPlaneTexture, inSrcFrameUCodedPlaneOffset + chromaX, chromaY).x;             \
            cr = ReadTexture(inFrameCodedVPlaneTexture, inSrcFrameVCodedPlaneOffset + chromaX, chromaY).x;             \
        } else if ((y & 1) == 0) {                                                                                     \
            cb = ReadTexture(inUpperUPlaneTexture, inSrcUpperUPlaneOffset + chromaX, chromaY).x;                       \
            cr = ReadTexture(inUpperVPlaneTexture, inSrcUpperVPlaneOffset + chromaX, chromaY).x;                       \
        } else {                                                                                                       \
            cb = ReadTexture(inLowerUPlaneTexture, inSrcLowerUPlaneOffset + chromaX, chromaY).x;                       \
            cr = ReadTexture(inLowerVPlaneTexture, inSrcLowerVPlaneOffset + chromaX, chromaY).x;                       \
        }                                                                                                              \
        WritePixel(SamplesToHub(luma, cb, cr, kPixelFormat_##format), outDest, inDestPitch, inDestDeviceFormat, x, y); \
    }
ZV_420_FORMATS(ZV_420_TO_HUB)
