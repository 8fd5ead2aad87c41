/* The tables of functions through which plug-ins reach the library. Plain C; a plug-in links nothing. Initialize
 * registers them with the host in host mode, and Terminate withdraws them.
 *
 * Every entry is safe from any thread, and none throws. Those that use a device take its exclusive access for the
 * call; a plug-in takes it as well around calls that belong together, and around its own calls of CUDA or OpenCL.
 * Work is only enqueued, and completes in the order of the device's queue.
 *
 * A device index is a place in the library's list. On a listed device that has no context GetDeviceInfo and
 * MeetsRequirements answer, and the other entries give kDaderoResult_Failure. */
#pragma once

#include <RN/SDKTypes.h>

#include <assert.h>
#include <stddef.h>

#define kDaderoGPUDeviceSuite "Dadero GPU Device Suite"
#define kDaderoGPUImageProcessingSuite "Dadero GPU Image Processing Suite"

typedef uint32_t DaderoResult;

#define kDaderoResult_Success 0u
/** No such device; a null pointer or a zero where one is required; a size or pitch beyond the signed range; a buffer to
 * free that the entry's pool did not hand out through the suite, or that is freed already; a Ziro whose device has left
 * the list, as at Terminate. */
#define kDaderoResult_BadArgument 0x80000001u
#define kDaderoResult_OutOfMemory 0x80000002u
/** The Ziro is not backed by one of the library's frames of the kind that the entry needs. */
#define kDaderoResult_NotAGPUZiro 0x80000005u
#define kDaderoResult_Failure 99u
/** The entry was ended by an exception. */
#define kDaderoResult_Exception 0xffffffffu

/** Four floats for each pixel: blue, green, red, alpha. */
#define kDaderoPixelFormat_GPU_BGRA_4444_32f VT_PIXEL_FORMAT('@', 'C', 'D', 'A')
#define kDaderoPixelFormat_GPU_BGRA_4444_16f VT_PIXEL_FORMAT('@', 'C', 'D', 'a')

enum
{
    kDaderoFramework_CUDA = 0,
    kDaderoFramework_OpenCL = 1,
    kDaderoFramework_Metal = 2
};

/** Any other edge mode lets a blurred picture fade out toward its border. */
enum
{
    kDaderoEdgeMode_Repeat = 1
};

/** The handles stay the library's. All are null on a device without a context. */
typedef struct DaderoGPUDeviceInfo
{
    uint32_t mFramework;
    uint32_t mMeetsRequirements;
    void* mPlatform;     /**< A cl_platform_id; null on CUDA. */
    void* mDevice;       /**< A CUDA ordinal, or a cl_device_id. */
    void* mContext;      /**< A CUcontext or a cl_context. */
    void* mCommandQueue; /**< A CUstream or a cl_command_queue. */
    void* mOpenGLContext;
    void* mOpenGLDeviceContext;
} DaderoGPUDeviceInfo;

/** Version 1, which launches and copies on a plug-in's behalf. Version 2 describes the entries that both have. */
typedef struct DaderoGPUDeviceSuite1
{
    DaderoResult (*GetDeviceCount)(uint32_t* count);
    DaderoResult (*GetDeviceInfo)(uint32_t device, uint32_t* framework);
    DaderoResult (*MeetsRequirements)(uint32_t device, uint32_t* meets);
    DaderoResult (*AcquireExclusiveDeviceAccess)(uint32_t device);
    DaderoResult (*ReleaseExclusiveDeviceAccess)(uint32_t device);

    /** Launches a CUfunction or cl_kernel whose arguments the plug-in has set. The grid counts work-groups. */
    DaderoResult (*LaunchKernel)(uint32_t device, void* kernel, uint32_t gridX, uint32_t gridY, uint32_t blockX,
                                 uint32_t blockY);

    /** Between buffers of this suite. The host buffer stays allocated and untouched until the queue has passed the
     * copy. */
    DaderoResult (*CopyHostToDevice)(uint32_t device, const void* source, void* destination, size_t bytes);
    DaderoResult (*CopyDeviceToHost)(uint32_t device, const void* source, void* destination, size_t bytes);

    DaderoResult (*AllocateDeviceMemory)(uint32_t device, size_t bytes, void** buffer);
    DaderoResult (*FreeDeviceMemory)(uint32_t device, void* buffer);
    DaderoResult (*PurgeDeviceMemory)(uint32_t device, size_t bytes, size_t* purged);
    DaderoResult (*AllocateHostMemory)(uint32_t device, size_t bytes, void** buffer);
    DaderoResult (*FreeHostMemory)(uint32_t device, void* buffer);
    DaderoResult (*PurgeHostMemory)(uint32_t device, size_t bytes, size_t* purged);

    /** In kDaderoPixelFormat_GPU_BGRA_4444_32f. */
    DaderoResult (*CreateGPUZiro)(uint32_t device, uint32_t width, uint32_t height, uint32_t aspectNumerator,
                                  uint32_t aspectDenominator, VtFieldType fieldType, ZiroHand* ziro);
    DaderoResult (*GetGPUZiroData)(ZiroHand ziro, void** data);
    DaderoResult (*GetGPUZiroDeviceIndex)(ZiroHand ziro, uint32_t* device);
    DaderoResult (*GetGPUZiroSize)(ZiroHand ziro, size_t* bytes);
} DaderoGPUDeviceSuite1;

/** Version 2, which hands out the native handles for a plug-in to launch and copy by itself. */
typedef struct DaderoGPUDeviceSuite2
{
    DaderoResult (*GetDeviceCount)(uint32_t* count);
    DaderoResult (*GetDeviceInfo)(uint64_t reserved, uint32_t device, DaderoGPUDeviceInfo* info);

    /** Recursive. It makes a CUDA device's context current, and its release gives back the one that was current
     * before, as every other entry does, if that is the plug-in's own or that of another device which the thread
     * holds. Releasing what the thread did not acquire here is a failure; what it did acquire stays its own to release,
     * however other threads used the device meanwhile and whether or not the device's context was replaced. */
    DaderoResult (*AcquireExclusiveDeviceAccess)(uint32_t device);
    DaderoResult (*ReleaseExclusiveDeviceAccess)(uint32_t device);

    /** A CUDA device address or a cl_mem. It may be freed as soon as the work on it has been enqueued, and still once
     * the device's context has been replaced, though it then belongs to the old one. */
    DaderoResult (*AllocateDeviceMemory)(uint32_t device, size_t bytes, void** buffer);
    DaderoResult (*FreeDeviceMemory)(uint32_t device, void* buffer);
    /** `purged` may be null. Other threads may use the device during a purge of SIZE_MAX bytes. */
    DaderoResult (*PurgeDeviceMemory)(uint32_t device, size_t bytes, size_t* purged);

    /** A pinned address on CUDA, and on OpenCL a cl_mem for the plug-in to map. */
    DaderoResult (*AllocateHostMemory)(uint32_t device, size_t bytes, void** buffer);
    DaderoResult (*FreeHostMemory)(uint32_t device, void* buffer);
    DaderoResult (*PurgeHostMemory)(uint32_t device, size_t bytes, size_t* purged);

    /** A pixel buffer in device memory, with tightly packed rows and undefined pixels. */
    DaderoResult (*CreateGPUZiro)(uint32_t device, VtPixelFormat format, uint32_t width, uint32_t height,
                                  uint32_t aspectNumerator, uint32_t aspectDenominator, VtFieldType fieldType,
                                  ZiroHand* ziro);
    DaderoResult (*GetGPUZiroData)(ZiroHand ziro, void** data);
    DaderoResult (*GetGPUZiroDeviceIndex)(ZiroHand ziro, uint32_t* device);
    DaderoResult (*GetGPUZiroSize)(ZiroHand ziro, size_t* bytes);
} DaderoGPUDeviceSuite2;

/** Each entry is the buffer operation of its name. */
typedef struct DaderoGPUImageProcessingSuite1
{
    /** Rows keep their order. Raw formats are refused. */
    DaderoResult (*PixelFormatConvert)(uint32_t device, const void* source, uint32_t sourceRowBytes,
                                       VtPixelFormat sourceFormat, void* destination, uint32_t destinationRowBytes,
                                       VtPixelFormat destinationFormat, uint32_t width, uint32_t height,
                                       VtRenderQuality quality);

    /** Centres the scaled source on the destination. */
    DaderoResult (*Scale)(uint32_t device, const void* source, uint32_t sourceRowBytes, uint32_t sourceWidth,
                          uint32_t sourceHeight, void* destination, uint32_t destinationRowBytes,
                          uint32_t destinationWidth, uint32_t destinationHeight, VtPixelFormat format, float scaleX,
                          float scaleY, VtRenderQuality quality);

    /** Blurs in linear light, in each direction whose flag is not 0. */
    DaderoResult (*GaussianBlur)(uint32_t device, const void* source, uint32_t sourceRowBytes, uint32_t sourceWidth,
                                 uint32_t sourceHeight, void* destination, uint32_t destinationRowBytes,
                                 uint32_t destinationWidth, uint32_t destinationHeight, VtPixelFormat format,
                                 float sigmaX, float sigmaY, int32_t edgeMode, int32_t horizontal, int32_t vertical);
} DaderoGPUImageProcessingSuite1;

/* Plug-ins that have shipped rely on this layout. */
static_assert(sizeof(DaderoGPUDeviceInfo) == 56 && offsetof(DaderoGPUDeviceInfo, mPlatform) == 8 &&
                  offsetof(DaderoGPUDeviceInfo, mCommandQueue) == 32,
              "DaderoGPUDeviceInfo");
static_assert(sizeof(DaderoGPUDeviceSuite1) == 18 * 8 && offsetof(DaderoGPUDeviceSuite1, LaunchKernel) == 5 * 8 &&
                  offsetof(DaderoGPUDeviceSuite1, CreateGPUZiro) == 14 * 8,
              "DaderoGPUDeviceSuite1");
static_assert(sizeof(DaderoGPUDeviceSuite2) == 14 * 8 &&
                  offsetof(DaderoGPUDeviceSuite2, AllocateDeviceMemory) == 4 * 8 &&
                  offsetof(DaderoGPUDeviceSuite2, CreateGPUZiro) == 10 * 8,
              "DaderoGPUDeviceSuite2");
static_assert(sizeof(DaderoGPUImageProcessingSuite1) == 3 * 8 && offsetof(DaderoGPUImageProcessingSuite1, Scale) == 8,
              "DaderoGPUImageProcessingSuite1");
