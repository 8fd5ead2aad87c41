// The kernels of Memory.cl that copy between buffers and image objects, in plain OpenCL C. The buffer holds texels of
// the image's own format. Offsets are in bytes, a multiple of the size of one channel; pitches are in texels.

// The host's values of cl_channel_order and cl_channel_type. Every other order has four channels, and every other type
// is float.
enum
{
    kChannelOrder_R = 0x10B0,
    kChannelOrder_RG = 0x10B2,
    kChannelType_UNormInt8 = 0x10D2,
    kChannelType_UnsignedInt16 = 0x10DB,
    kChannelType_HalfFloat = 0x10DD
};

#define kMaxUInt8 255.0f
#define kMaxUInt16 65535.0f

__constant sampler_t kTexelSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_NONE | CLK_FILTER_NEAREST;

ZV_INLINE int ChannelCount(int order)
{
    return order == kChannelOrder_R ? 1 : order == kChannelOrder_RG ? 2 : 4;
}

/// Integers come as 0 to 1.
ZV_INLINE float ReadChannel(const __global uchar* bytes, int type, size_t index)
{
    switch (type) {
    case kChannelType_UNormInt8:
        return bytes[index] / kMaxUInt8;
    case kChannelType_UnsignedInt16:
        return ((const __global ushort*)bytes)[index] / kMaxUInt16;
    case kChannelType_HalfFloat:
        return vload_half(index, (const __global half*)bytes);
    default:
        return ((const __global float*)bytes)[index];
    }
}

ZV_INLINE void WriteChannel(float value, __global uchar* bytes, int type, size_t index)
{
    switch (type) {
    case kChannelType_UNormInt8:
        bytes[index] = convert_uchar_sat(value * kMaxUInt8 + 0.5f);
        break;
    case kChannelType_UnsignedInt16:
        ((__global ushort*)bytes)[index] = convert_ushort_sat(value * kMaxUInt16 + 0.5f);
        break;
    case kChannelType_HalfFloat:
        vstore_half_rtz(value, index, (__global half*)bytes);
        break;
    default:
        ((__global float*)bytes)[index] = value;
    }
}

/// A texel of fewer than four channels is filled up from opaque black, so premultiplying leaves it alone.
__kernel void CopyBufferToImageKernel(const __global float4* inSrc, int inSrcOffset, int inSrcPitch,
                                      int inSrcChannelOrder, int inSrcChannelType, int inSwapComponents,
                                      int inPremultiply, __write_only image2d_t outImage, int inWidth, int inHeight)
{
    const uint2 xy = KernelXYUnsigned();
    if (!IsInside(xy, inWidth, inHeight))
        return;

    const __global uchar* bytes = (const __global uchar*)inSrc + inSrcOffset;
    const int channels = ChannelCount(inSrcChannelOrder);
    const size_t first = (size_t)PixelIndex(inSrcPitch, xy.x, xy.y) * channels;
    float4 texel = make_float4(ReadChannel(bytes, inSrcChannelType, first), 0.0f, 0.0f, 1.0f);
    if (channels > 1)
        texel.y = ReadChannel(bytes, inSrcChannelType, first + 1);
    if (channels > 2) {
        texel.z = ReadChannel(bytes, inSrcChannelType, first + 2);
        texel.w = ReadChannel(bytes, inSrcChannelType, first + 3);
    }

    if (inPremultiply)
        texel.xyz *= saturate(texel.w);
    if (inSwapComponents)
        texel = texel.zyxw;

    if (inSrcChannelType == kChannelType_UnsignedInt16)
        write_imageui(outImage, convert_int2(xy), convert_uint4(texel * kMaxUInt16 + 0.5f));
    else
        write_imagef(outImage, convert_int2(xy), texel);
}

__kernel void CopyImageToBufferKernel(__read_only image2d_t inImage, __global float4* outDest, int inDestOffset,
                                      int inDestPitch, int inDestChannelOrder, int inDestChannelType,
                                      int inSwapComponents, int inWidth, int inHeight)
{
    const uint2 xy = KernelXYUnsigned();
    if (!IsInside(xy, inWidth, inHeight))
        return;

    float4 texel = inDestChannelType == kChannelType_UnsignedInt16
                       ? convert_float4(read_imageui(inImage, kTexelSampler, convert_int2(xy))) / kMaxUInt16
                       : read_imagef(inImage, kTexelSampler, convert_int2(xy));
    if (inSwapComponents)
        texel = texel.zyxw;

    __global uchar* bytes = (__global uchar*)outDest + inDestOffset;
    const int channels = ChannelCount(inDestChannelOrder);
    const size_t first = (size_t)PixelIndex(inDestPitch, xy.x, xy.y) * channels;
    WriteChannel(texel.x, bytes, inDestChannelType, first);
    if (channels > 1)
        WriteChannel(texel.y, bytes, inDestChannelType, first + 1);
    if (channels > 2) {
        WriteChannel(texel.z, bytes, inDestChannelType, first + 2);
        WriteChannel(texel.w, bytes, inDestChannelType, first + 3);
    }
}
