// The dialect on CUDA, for clang without a CUDA toolkit. Kernels include KernelCore.h.
#pragma once

namespace ZV {}
using namespace ZV;

#define ZV_INLINE static inline __attribute__((device, always_inline))
#define ZV_ENTRY_POINT extern "C" __attribute__((global))
#define ZV_LOCAL_STORAGE __attribute__((shared))
#define ZV_MAKE_VECTOR(type, ...) (type{__VA_ARGS__})

// The compiler works out the address space of every pointer once all is inlined.
#define __global
#define __local
#define __constant const

#define ZV_BEGIN_16F
#define ZV_END_16F

// The host finds it under its plain name. The namespace keeps a kernel's parameter of that name from shadowing it.
#define ZV_MODULE_SYMBOL(...)                                                                                          \
    namespace Module {                                                                                                 \
    extern "C" {                                                                                                       \
    __VA_ARGS__;                                                                                                       \
    }                                                                                                                  \
    }

#define ZV_MODULE_CONSTANT(type, name, count) ZV_MODULE_SYMBOL(__attribute__((constant)) type name[count])
#define ZV_CONSTANT_BUFFER(type, name) (const type*, name, Module::name, )
#define ZV_LOCAL_BUFFER(type, name) (type*, name, reinterpret_cast<type*>(gDynamicSharedMemory), )

#define ZV_BUFFERS_ARE_ADDRESSES 1
#define ZV_HAS_IMAGE_OBJECTS 0

// The instruction names the texture reference itself, so that the optimiser cannot make it a run-time choice.
#define Texture2D const void*
#define ZV_DEFINE_TEXTURE(name, filter)                                                                                \
    ZV_INLINE float4 Fetch_##name(float x, float y)                                                                    \
    {                                                                                                                  \
        float c0, c1, c2, c3;                                                                                          \
        asm("tex.2d.v4.f32.f32 {%0, %1, %2, %3}, [" #name ", {%4, %5}];"                                               \
            : "=f"(c0), "=f"(c1), "=f"(c2), "=f"(c3)                                                                   \
            : "f"(x), "f"(y));                                                                                         \
        return float4{c0, c1, c2, c3};                                                                                 \
    }                                                                                                                  \
    ZV_MODULE_SYMBOL(__attribute__((device)) Dialect::TextureReference<float, 2, 0> name)
#define ZV_READ_TEXTURE(name, x, y) ((void)name, Fetch_##name(x, y))
#define ZV_READ_TEXEL(name, x, y) ZV_READ_TEXTURE(name, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f)

namespace Dialect {

template <typename Texel, int kDimensions, int kReadMode>
struct __attribute__((device_builtin_texture_type)) TextureReference
{
    int mUnused;
};

} // namespace Dialect

extern __attribute__((shared, aligned(16))) unsigned char gDynamicSharedMemory[];

#include "BuiltInsCUDA.h"
