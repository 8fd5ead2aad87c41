// One work item works out the rows of the table in DialectTest.cpp, in its order.
#include "Zuraver/KernelSupport/BlendMode.h"
#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/PixelUtils.h"
#include "Zuraver/KernelSupport/PixelYUV.h"
#include "Zuraver/KernelSupport/Rand.h"
#include "Zuraver/KernelSupport/SingleChannel.h"

/// `inOne` is 1, which keeps the compiler from working the results out itself.
ZV_KERNEL(DialectKernel, (__global float4*, out), (float, inOne))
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

    // The last two rows are their own scratch memory.
    const DevicePixelFormat halves = kDevicePixelFormat_BGRA_4444_16f;
    const float betweenHalves = 1.0009f * inOne;
    WritePixelIndex(make_float4(betweenHalves, -betweenHalves, 0.0f, 65600.0f), out, halves, one);
    out[0] = ReadPixelIndex(out, halves, 1);
    WriteValueIndex(betweenHalves, (__global float*)(out + 1), halves, one);
    out[1] = ReadValueIndex((__global float*)(out + 1), halves, 1);
}
