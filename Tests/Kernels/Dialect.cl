// Uses every part of the dialect, with results that DialectTest.cpp knows.
#include "Zuraver/KernelSupport/BlendMode.h"
#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/PixelUtils.h"
#include "Zuraver/KernelSupport/PixelYUV.h"
#include "Zuraver/KernelSupport/Rand.h"
#include "Zuraver/KernelSupport/SingleChannel.h"
#include "Zuraver/KernelSupport/Texture.h"

/// `inOne` is 1, which keeps the compiler from working the results out itself.
ZV_KERNEL(ArithmeticKernel, (__global float4*, out), (float, inOne))
{
    const float4 v = make_float4(-8.0f, 0.0f, 0.5f, 300.7f) * inOne;
    const PixelRGB red = BGRA(0.0f, 0.0f, inOne, 0.5f);
    const PixelYUV yuv = ConvertRGB_To_YUV(red);
    const int one = (int)inOne;

    *out++ = Power4(v, 1.0f / 3.0f);
    *out++ = make_float4(fIsEqual(inOne, 1.000007f), fIsEqual(inOne, 1.00001f), fIsLessThan(inOne, 0.999995f),
                         fIsGreaterThan(inOne, 1.00001f));
    *out++ = ConvertRGB_To_Components(UnpremultiplyPixel(BGRA(0.1f, 0.2f, 0.4f, 0.5f * inOne)));
    *out++ = ConvertRGB_To_Components(UnpremultiplyPixel(BGRA(0.1f, 0.2f, 0.4f, 0.000005f * inOne)));
    *out++ = ConvertRGB_To_Components(PremultiplyLinearizePixel(BGRA(-0.5f, 0.0f, 0.5f * inOne, 2.0f)));
    *out++ = UnpremultiplyUnlinearize4(PremultiplyLinearize4(make_float4(-0.5f, 0.0f, 2.0f, 0.25f) * inOne));
    *out++ = make_float4(yuv.y, yuv.u, yuv.v, yuv.a);
    *out++ = ConvertRGB_To_Components(ConvertYUV_To_RGB(yuv));
    *out++ = make_float4(Rand2D(one - 1, 0), Rand2D(one, 0), Rand2D(1919, 1079 * one), kBlendMode_Divide);
    *out++ = make_float4(atan2f(inOne, 2.0f), atan2f(3.0f, -inOne), atan2f(-inOne, -1.0f), atan2f(0.0f, inOne));
    *out++ = make_float4(sqrtf(4.0f * inOne), rsqrtf(4.0f * inOne), logf(2.0f * inOne), sinf(inOne) / cosf(inOne));
    *out++ = convert_float4(convert_uchar4_sat(v));
    *out++ = v < 0.25f ? saturate(v + 0.25f) : floor(v);
}

/// Stores `inValue` as a half-float pixel and as a single half in `scratch`, and reads them back.
ZV_KERNEL(HalfKernel, (__global float4*, out), (__global float4*, scratch), (float, inValue))
{
    const DevicePixelFormat format = kDevicePixelFormat_BGRA_4444_16f;
    WritePixelIndex(make_float4(inValue, -inValue, 0.0f, 1.0f), scratch, format, 1);
    WriteValueIndex(inValue, (__global float*)scratch, format, 1);
    out[0] = ReadPixelIndex(scratch, format, 1);
    out[1] = ReadValueIndex((__global float*)scratch, format, 1);
}

ZV_MODULE_CONSTANT(float, kTable, 4);

/// For work-groups of 4 by 1. Each item reports what the item opposite it left in the two kinds of local memory.
ZV_KERNEL(LocalMemoryKernel, (__global float4*, out), ZV_LOCAL_BUFFER(float, sized), ZV_CONSTANT_BUFFER(float, kTable),
          inBlockSize, inXY, inBlockID, inThreadID, ZV_LOCAL_ARRAY(int, fixed, 4))
{
    fixed[inThreadID.x] = inXY.x;
    sized[inThreadID.x] = kTable[inThreadID.x];
    SyncThreads();
    const uint opposite = inBlockSize.x - 1 - inThreadID.x;
    out[inXY.x] = make_float4(fixed[opposite], sized[opposite], inBlockID.x, inBlockSize.y);
}

ZV_TEXTURE(inPoint, Point);
ZV_TEXTURE(inLinear, Linear);

ZV_KERNEL(TextureKernel, (Texture2D, inPoint), (Texture2D, inLinear), (__global float4*, out))
{
    out[0] = ReadTexture(inPoint, 0.75f, 0.5f);
    out[1] = ReadTexture(inLinear, 0.75f, 0.5f);
    out[2] = ReadTexture(inLinear, 9.0f, -9.0f);
}
