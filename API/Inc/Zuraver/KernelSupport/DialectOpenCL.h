// The dialect on OpenCL, whose language it is a subset of. Kernels include KernelCore.h.
#pragma once

#define ZV_INLINE static inline __attribute__((always_inline))
#define ZV_ENTRY_POINT __kernel
#define ZV_LOCAL_STORAGE __local
#define ZV_MAKE_VECTOR(type, ...) ((type)(__VA_ARGS__))

// The library's build leaves these two words alone, and then turns them into the conditional itself.
#ifndef ZV_BEGIN_16F
#if ZV_OPENCL_SUPPORTS_16F
#define ZV_BEGIN_16F if (1) {
#else
#define ZV_BEGIN_16F if (0) {
#endif
#define ZV_END_16F }
#endif

// The table comes as an argument, so this only has to be a declaration.
#define ZV_MODULE_CONSTANT(type, name, count) typedef type name##_Table[count]
#define ZV_CONSTANT_BUFFER(type, name) (const __global type*, name)
#define ZV_LOCAL_BUFFER(type, name) (__local type*, name)

/// Whether the host can point into the middle of a buffer.
#define ZV_BUFFERS_ARE_ADDRESSES 0

/// Guards kernels in plain OpenCL C that write images, or read them other than as a texture.
#define ZV_HAS_IMAGE_OBJECTS 1

#define Texture2D __read_only image2d_t
#define ZV_FILTER_Point CLK_FILTER_NEAREST
#define ZV_FILTER_Linear CLK_FILTER_LINEAR
#define ZV_DEFINE_TEXTURE(name, filter)                                                                                \
    __constant sampler_t kSampler_##name = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | ZV_FILTER_##filter
#define ZV_READ_TEXTURE(name, x, y) read_imagef(name, kSampler_##name, (float2)((x), (y)))
#define ZV_READ_TEXEL(name, x, y) read_imagef(name, kSampler_##name, (int2)((x), (y)))
