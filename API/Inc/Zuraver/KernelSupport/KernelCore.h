// What every kernel starts from. Docs/Kernels.md describes the dialect.
#pragma once

#ifdef __CUDA__
#include "DialectCUDA.h"
#else
#include "DialectOpenCL.h"
#endif

// OpenCL's own `(float4)(a, b, c, d)` would be a comma expression on CUDA.
#define make_float2(x, y) ZV_MAKE_VECTOR(float2, (float)(x), (float)(y))
#define make_float3(x, y, z) ZV_MAKE_VECTOR(float3, (float)(x), (float)(y), (float)(z))
#define make_float4(x, y, z, w) ZV_MAKE_VECTOR(float4, (float)(x), (float)(y), (float)(z), (float)(w))
#define make_int2(x, y) ZV_MAKE_VECTOR(int2, (int)(x), (int)(y))
#define make_int4(x, y, z, w) ZV_MAKE_VECTOR(int4, (int)(x), (int)(y), (int)(z), (int)(w))
#define make_uint2(x, y) ZV_MAKE_VECTOR(uint2, (uint)(x), (uint)(y))
#define make_uint4(x, y, z, w) ZV_MAKE_VECTOR(uint4, (uint)(x), (uint)(y), (uint)(z), (uint)(w))
#define make_uchar4(x, y, z, w) ZV_MAKE_VECTOR(uchar4, (uchar)(x), (uchar)(y), (uchar)(z), (uchar)(w))
#define make_ushort4(x, y, z, w) ZV_MAKE_VECTOR(ushort4, (ushort)(x), (ushort)(y), (ushort)(z), (ushort)(w))

/// Clamps a float, or each component of a vector, to [0, 1].
#define saturate(x) clamp((x), 0.0f, 1.0f)

/// The work item's column in the whole launch.
ZV_INLINE int KernelX(void)
{
    return (int)get_global_id(0);
}

/// The work item's row in the whole launch.
ZV_INLINE int KernelY(void)
{
    return (int)get_global_id(1);
}

ZV_INLINE uint2 KernelXYUnsigned(void)
{
    return make_uint2(get_global_id(0), get_global_id(1));
}

/// The work item's place in its work-group.
ZV_INLINE uint2 ThreadIDUnsigned(void)
{
    return make_uint2(get_local_id(0), get_local_id(1));
}

ZV_INLINE int2 ThreadID(void)
{
    return convert_int2(ThreadIDUnsigned());
}

/// The work-group's place in the launch.
ZV_INLINE uint2 BlockIDUnsigned(void)
{
    return make_uint2(get_group_id(0), get_group_id(1));
}

ZV_INLINE int2 BlockID(void)
{
    return convert_int2(BlockIDUnsigned());
}

/// The work-group's size.
ZV_INLINE uint2 BlockSizeUnsigned(void)
{
    return make_uint2(get_local_size(0), get_local_size(1));
}

ZV_INLINE int2 BlockSize(void)
{
    return convert_int2(BlockSizeUnsigned());
}

/// Waits for the work-group and its writes to local memory. Every work item of the group must get here.
ZV_INLINE void SyncThreads(void)
{
    barrier(CLK_LOCAL_MEM_FENCE);
}

/// False for the work items that only fill up the last work-groups.
ZV_INLINE bool IsInside(uint2 xy, int width, int height)
{
    return (int)xy.x < width && (int)xy.y < height;
}

/// The row that receives source row `y`. Where a buffer is an address, the host flips with a negative source pitch and
/// nothing is left to do.
ZV_INLINE int DestinationRow(int y, int height, int flip)
{
    return (ZV_BUFFERS_ARE_ADDRESSES ? 0 : flip) ? height - 1 - y : y;
}
