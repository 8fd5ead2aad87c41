// The few types and constants of the CUDA driver API that are used here, so that building needs no CUDA toolkit.
// Where a toolkit is installed, a test holds them against its header.
#pragma once

#include <cstddef>

// The headers of the video decoder and encoder take this as the sign that the types below are declared.
#define CUDA_VERSION 8000

// Every 64-bit system has a single calling convention.
#define CUDAAPI

using CUdevice = int;
using CUdeviceptr = unsigned long long;
using CUarray = struct CUarray_st*;
using CUcontext = struct CUctx_st*;
using CUevent = struct CUevent_st*;
using CUfunction = struct CUfunc_st*;
using CUmodule = struct CUmod_st*;
using CUstream = struct CUstream_st*;
using CUtexref = struct CUtexref_st*;

#define ZV_CUDA_RESULTS(X)                                                                                             \
    X(CUDA_SUCCESS, 0)                                                                                                 \
    X(CUDA_ERROR_INVALID_VALUE, 1)                                                                                     \
    X(CUDA_ERROR_OUT_OF_MEMORY, 2)                                                                                     \
    X(CUDA_ERROR_NOT_INITIALIZED, 3)                                                                                   \
    X(CUDA_ERROR_DEINITIALIZED, 4)                                                                                     \
    X(CUDA_ERROR_PROFILER_DISABLED, 5)                                                                                 \
    X(CUDA_ERROR_PROFILER_NOT_INITIALIZED, 6)                                                                          \
    X(CUDA_ERROR_PROFILER_ALREADY_STARTED, 7)                                                                          \
    X(CUDA_ERROR_PROFILER_ALREADY_STOPPED, 8)                                                                          \
    X(CUDA_ERROR_NO_DEVICE, 100)                                                                                       \
    X(CUDA_ERROR_INVALID_DEVICE, 101)                                                                                  \
    X(CUDA_ERROR_INVALID_IMAGE, 200)                                                                                   \
    X(CUDA_ERROR_INVALID_CONTEXT, 201)                                                                                 \
    X(CUDA_ERROR_CONTEXT_ALREADY_CURRENT, 202)                                                                         \
    X(CUDA_ERROR_MAP_FAILED, 205)                                                                                      \
    X(CUDA_ERROR_UNMAP_FAILED, 206)                                                                                    \
    X(CUDA_ERROR_ARRAY_IS_MAPPED, 207)                                                                                 \
    X(CUDA_ERROR_ALREADY_MAPPED, 208)                                                                                  \
    X(CUDA_ERROR_NO_BINARY_FOR_GPU, 209)                                                                               \
    X(CUDA_ERROR_ALREADY_ACQUIRED, 210)                                                                                \
    X(CUDA_ERROR_NOT_MAPPED, 211)                                                                                      \
    X(CUDA_ERROR_NOT_MAPPED_AS_ARRAY, 212)                                                                             \
    X(CUDA_ERROR_NOT_MAPPED_AS_POINTER, 213)                                                                           \
    X(CUDA_ERROR_ECC_UNCORRECTABLE, 214)                                                                               \
    X(CUDA_ERROR_UNSUPPORTED_LIMIT, 215)                                                                               \
    X(CUDA_ERROR_CONTEXT_ALREADY_IN_USE, 216)                                                                          \
    X(CUDA_ERROR_PEER_ACCESS_UNSUPPORTED, 217)                                                                         \
    X(CUDA_ERROR_INVALID_PTX, 218)                                                                                     \
    X(CUDA_ERROR_INVALID_GRAPHICS_CONTEXT, 219)                                                                        \
    X(CUDA_ERROR_INVALID_SOURCE, 300)                                                                                  \
    X(CUDA_ERROR_FILE_NOT_FOUND, 301)                                                                                  \
    X(CUDA_ERROR_SHARED_OBJECT_INIT_FAILED, 303)                                                                       \
    X(CUDA_ERROR_OPERATING_SYSTEM, 304)                                                                                \
    X(CUDA_ERROR_INVALID_HANDLE, 400)                                                                                  \
    X(CUDA_ERROR_NOT_FOUND, 500)                                                                                       \
    X(CUDA_ERROR_NOT_READY, 600)                                                                                       \
    X(CUDA_ERROR_ILLEGAL_ADDRESS, 700)                                                                                 \
    X(CUDA_ERROR_LAUNCH_OUT_OF_RESOURCES, 701)                                                                         \
    X(CUDA_ERROR_LAUNCH_TIMEOUT, 702)                                                                                  \
    X(CUDA_ERROR_LAUNCH_INCOMPATIBLE_TEXTURING, 703)                                                                   \
    X(CUDA_ERROR_PEER_ACCESS_ALREADY_ENABLED, 704)                                                                     \
    X(CUDA_ERROR_PEER_ACCESS_NOT_ENABLED, 705)                                                                         \
    X(CUDA_ERROR_PEER_MEMORY_ALREADY_REGISTERED, 706)                                                                  \
    X(CUDA_ERROR_PEER_MEMORY_NOT_REGISTERED, 707)                                                                      \
    X(CUDA_ERROR_PRIMARY_CONTEXT_ACTIVE, 708)                                                                          \
    X(CUDA_ERROR_CONTEXT_IS_DESTROYED, 709)                                                                            \
    X(CUDA_ERROR_ASSERT, 710)                                                                                          \
    X(CUDA_ERROR_TOO_MANY_PEERS, 711)                                                                                  \
    X(CUDA_ERROR_HOST_MEMORY_ALREADY_REGISTERED, 712)                                                                  \
    X(CUDA_ERROR_HOST_MEMORY_NOT_REGISTERED, 713)                                                                      \
    X(CUDA_ERROR_HARDWARE_STACK_ERROR, 714)                                                                            \
    X(CUDA_ERROR_ILLEGAL_INSTRUCTION, 715)                                                                             \
    X(CUDA_ERROR_MISALIGNED_ADDRESS, 716)                                                                              \
    X(CUDA_ERROR_INVALID_ADDRESS_SPACE, 717)                                                                           \
    X(CUDA_ERROR_INVALID_PC, 718)                                                                                      \
    X(CUDA_ERROR_LAUNCH_FAILED, 719)                                                                                   \
    X(CUDA_ERROR_UNKNOWN, 999)

enum CUresult : int
{
#define ZV_ENUMERATOR(name, value) name = value,
    ZV_CUDA_RESULTS(ZV_ENUMERATOR)
#undef ZV_ENUMERATOR

    // Outside the list above, because diagnostics give it by number.
    CUDA_ERROR_NOT_SUPPORTED = 801,
};

enum CUdevice_attribute : int
{
    CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT = 14,
    CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT = 16,
    CU_DEVICE_ATTRIBUTE_INTEGRATED = 18,
    CU_DEVICE_ATTRIBUTE_TCC_DRIVER = 35,
    CU_DEVICE_ATTRIBUTE_TEXTURE_PITCH_ALIGNMENT = 51,
    CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_LINEAR_WIDTH = 70,
    CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_LINEAR_HEIGHT = 71,
};

enum CUctx_flags : int
{
    CU_CTX_SCHED_AUTO = 0,
    CU_CTX_SCHED_YIELD = 2,
};

enum CUevent_flags : int
{
    CU_EVENT_DEFAULT = 0,
};

enum CUarray_format : int
{
    CU_AD_FORMAT_UNSIGNED_INT8 = 0x01,
    CU_AD_FORMAT_UNSIGNED_INT16 = 0x02,
    CU_AD_FORMAT_UNSIGNED_INT32 = 0x03,
    CU_AD_FORMAT_HALF = 0x10,
    CU_AD_FORMAT_FLOAT = 0x20,
};

enum CUaddress_mode : int
{
    CU_TR_ADDRESS_MODE_WRAP = 0,
    CU_TR_ADDRESS_MODE_CLAMP = 1,
    CU_TR_ADDRESS_MODE_MIRROR = 2,
    CU_TR_ADDRESS_MODE_BORDER = 3,
};

enum CUfilter_mode : int
{
    CU_TR_FILTER_MODE_POINT = 0,
    CU_TR_FILTER_MODE_LINEAR = 1,
};

enum CUfunc_cache : int
{
    CU_FUNC_CACHE_PREFER_NONE = 0,
    CU_FUNC_CACHE_PREFER_SHARED = 1,
    CU_FUNC_CACHE_PREFER_L1 = 2,
};

enum CUjit_option : int
{
    CU_JIT_MAX_REGISTERS = 0,
};

enum CUmemorytype : int
{
    CU_MEMORYTYPE_HOST = 1,
    CU_MEMORYTYPE_DEVICE = 2,
    CU_MEMORYTYPE_ARRAY = 3,
    CU_MEMORYTYPE_UNIFIED = 4,
};

inline constexpr unsigned CUDA_ARRAY3D_SURFACE_LDST = 0x02;

struct CUDA_ARRAY_DESCRIPTOR
{
    size_t Width;
    size_t Height;
    CUarray_format Format;
    unsigned NumChannels;
};

struct CUDA_ARRAY3D_DESCRIPTOR
{
    size_t Width;
    size_t Height;
    size_t Depth;
    CUarray_format Format;
    unsigned NumChannels;
    unsigned Flags;
};

struct CUDA_MEMCPY2D
{
    size_t srcXInBytes;
    size_t srcY;
    CUmemorytype srcMemoryType;
    const void* srcHost;
    CUdeviceptr srcDevice;
    CUarray srcArray;
    size_t srcPitch;

    size_t dstXInBytes;
    size_t dstY;
    CUmemorytype dstMemoryType;
    void* dstHost;
    CUdeviceptr dstDevice;
    CUarray dstArray;
    size_t dstPitch;

    size_t WidthInBytes;
    size_t Height;
};
