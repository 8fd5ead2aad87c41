// What an adapter to RED's R3D SDK implements, in plain C. An adapter is a shared library on the system's search path,
// libZuraverRED.so.1 or ZuraverRED.dll, that exports ZVGetRedAdapter. Nothing in it may throw. Hosts do not need this
// header, apart from a RED reader, which writes a RedFrameHeader.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#ifndef CL_USE_DEPRECATED_OPENCL_1_1_APIS
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS
#endif

#include <CL/cl.h>

// NOLINTBEGIN(modernize-*)
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum
{
    kRedAdapterVersion = 1,
    kRedOpenCLApiVersion = 2,
    kRedCudaApiVersion = 1,
    /// What Initialize is asked to start: the OpenCL and the CUDA engine.
    kRedOptions_BothEngines = 3,
    /// The bytes "BFRB": four 32-bit floats in the order blue, green, red, alpha.
    kRedPixelType_BGRA_32f = 0x42524642
};

/// How the data of a RED_Raw frame begins. The payload is the compressed frame.
typedef struct RedFrameHeader
{
    uint8_t mReaderFields[24];
    uint64_t mPayloadSize;
    uint64_t mPayloadOffset; ///< From the start of the header.
    uint8_t mMoreReaderFields[8];
    uint8_t mSettings[312]; ///< The kit's image-processing settings.
    uint32_t mDecodeMode;
} RedFrameHeader;

/// How a job begins. The library fills in all but the first member.
typedef struct RedDebayerJob
{
    uint64_t mAdapterData;
    const void* mHostPayload;   ///< Stays valid until the job has been retired or released.
    const void* mDevicePayload; ///< A cl_mem or a CUDA device address, as is mOutput.
    uint64_t mOutputSize;       ///< In bytes. The rows have no padding, and nothing may be written beyond this size.
    void* mOutput;
    uint32_t mDecodeMode;
    const void* mSettings; ///< Those in the frame's RedFrameHeader, and valid as long as mHostPayload.
    uint32_t mPixelType;   ///< Only set for OpenCL.
} RedDebayerJob;

// An engine takes all of its memory through the table that it is created with, and so from the device's pools. It
// allocates only during a call from the library, and on that call's thread. What it frees may at once be used by work
// that comes later in the device's queue, and pinned memory by the CPU.

#define ZV_RED_OPENCL_FUNCTIONS(X)                                                                                     \
    X(clSetKernelArg)                                                                                                  \
    X(clFlush)                                                                                                         \
    X(clFinish)                                                                                                        \
    X(clEnqueueCopyImage)                                                                                              \
    X(clCreateContext)                                                                                                 \
    X(clCreateCommandQueue)                                                                                            \
    X(clCreateSampler)                                                                                                 \
    X(clCreateKernel)                                                                                                  \
    X(clCreateBuffer)                                                                                                  \
    X(clCreateProgramWithSource)                                                                                       \
    X(clCreateProgramWithBinary)                                                                                       \
    X(clReleaseEvent)                                                                                                  \
    X(clReleaseSampler)                                                                                                \
    X(clReleaseKernel)                                                                                                 \
    X(clReleaseMemObject)                                                                                              \
    X(clReleaseProgram)                                                                                                \
    X(clReleaseContext)                                                                                                \
    X(clReleaseCommandQueue)                                                                                           \
    X(clGetPlatformInfo)                                                                                               \
    X(clGetDeviceIDs)                                                                                                  \
    X(clGetPlatformIDs)                                                                                                \
    X(clGetDeviceInfo)                                                                                                 \
    X(clGetContextInfo)                                                                                                \
    X(clGetImageInfo)                                                                                                  \
    X(clGetProgramBuildInfo)                                                                                           \
    X(clGetProgramInfo)                                                                                                \
    X(clGetKernelWorkGroupInfo)                                                                                        \
    X(clBuildProgram)                                                                                                  \
    X(clEnqueueWriteBuffer)                                                                                            \
    X(clEnqueueReadBuffer)                                                                                             \
    X(clEnqueueCopyBuffer)                                                                                             \
    X(clEnqueueCopyBufferToImage)                                                                                      \
    X(clEnqueueWriteImage)                                                                                             \
    X(clEnqueueNDRangeKernel)                                                                                          \
    X(clEnqueueMapBuffer)                                                                                              \
    X(clEnqueueUnmapMemObject)                                                                                         \
    X(clWaitForEvents)                                                                                                 \
    X(clEnqueueBarrier)                                                                                                \
    X(clEnqueueMarker)                                                                                                 \
    X(clCreateImage2D)                                                                                                 \
    X(clSetMemObjectDestructorCallback)                                                                                \
    X(clCreateSubBuffer)                                                                                               \
    X(clGetMemObjectInfo)

/// OpenCL's own functions, apart from these:
/// - clCreateBuffer reads no host pointer, and no flag but CL_MEM_ALLOC_HOST_PTR. The buffer may be larger than asked.
/// - clCreateImage2D makes CL_RGBA and CL_R images of CL_FLOAT or CL_UNSIGNED_INT16, with a row pitch of 0, and refuses
///   any other with the error that OpenCL gives for such a format or pitch.
/// - clCreateSubBuffer and clReleaseMemObject take only what this table made, and a running job's mDevicePayload.
typedef struct RedOpenCLApi
{
    uint32_t mVersion;
    uint32_t mSize; ///< Of the table, in bytes.
#define ZV_RED_MEMBER(name) __typeof__(name)* m_##name;
    ZV_RED_OPENCL_FUNCTIONS(ZV_RED_MEMBER)
#undef ZV_RED_MEMBER
} RedOpenCLApi;

/// The CUDA runtime's cudaChannelFormatDesc.
typedef struct RedCudaChannelFormat
{
    int mBits[4];
    int mKind;
} RedCudaChannelFormat;

/// The CUDA runtime's cudaExtent.
typedef struct RedCudaExtent
{
    size_t mWidth;
    size_t mHeight;
    size_t mDepth;
} RedCudaExtent;

/// Functions of the CUDA runtime. cudaMalloc, cudaMallocArray and cudaHostAlloc draw on the pools of the current
/// device, and cudaFree, cudaFreeArray and cudaFreeHost take nothing but what those three gave. cudaMallocArray makes
/// one or four channels of 32-bit floats or of 16-bit unsigned integers, as clCreateImage2D does, and answers any other
/// description with cudaErrorInvalidChannelDescriptor. The rest are the runtime's own.
typedef struct RedCudaApi
{
    uint32_t mVersion;
    uint32_t mSize; ///< Of the table, in bytes.
    int (*m_cudaFree)(void* memory);
    int (*m_cudaFreeArray)(void* array);
    int (*m_cudaFreeHost)(void* memory);
    int (*m_cudaFreeMipmappedArray)(void* array);
    int (*m_cudaHostAlloc)(void** memory, size_t size, unsigned flags);
    int (*m_cudaMalloc)(void** memory, size_t size);
    int (*m_cudaMalloc3D)(void* pitchedPointer, RedCudaExtent extent);
    int (*m_cudaMalloc3DArray)(void** array, const RedCudaChannelFormat* format, RedCudaExtent extent, unsigned flags);
    int (*m_cudaMallocArray)(void** array, const RedCudaChannelFormat* format, size_t width, size_t height,
                             unsigned flags);
    int (*m_cudaMallocHost)(void** memory, size_t size);
    int (*m_cudaMallocMipmappedArray)(void** array, const RedCudaChannelFormat* format, RedCudaExtent extent,
                                      unsigned levels, unsigned flags);
    int (*m_cudaMallocPitch)(void** memory, size_t* pitch, size_t width, size_t height);
} RedCudaApi;

/// The engine of one framework. An engine serves one device, whose exclusive access is held during every call.
///
/// `context` and `queue` are a cl_context and a cl_command_queue, or a CUcontext and a CUstream. A result of 0 is
/// success. `status` starts at 0, and receives the error code of OpenCL or of the CUDA runtime.
typedef struct RedSdkTable
{
    /// `api` is a RedOpenCLApi or a RedCudaApi, to be copied. The folder, in UTF-8, is null for CUDA. Null on failure.
    void* (*CreateEngine)(const void* api, const char* kernelCacheFolder);
    /// Comes after the release of the engine's last job.
    void (*DestroyEngine)(void* engine);
    /// The device can debayer when result and status are both 0.
    int (*ProbeDevice)(void* engine, void* context, void* queue, int* status);
    /// Null on failure.
    RedDebayerJob* (*CreateDebayerJob)(void);
    void (*ReleaseDebayerJob)(RedDebayerJob* job);
    /// Returns when the picture has been written. After a failure of this or the next, no work may use the job.
    int (*ProcessSync)(void* engine, void* context, void* queue, RedDebayerJob* job, int* status);
    /// Returns when the work is in the queue.
    int (*ProcessAsync)(void* engine, void* context, void* queue, RedDebayerJob* job, int* status);
    /// Comes once for each ProcessAsync that succeeded. At a purge the work may still be running: wait for it.
    void (*RetireJob)(RedDebayerJob* job);
} RedSdkTable;

typedef struct RedAdapter
{
    /// The folder is in UTF-8. The result is not looked at: a kit that did not start makes no engines.
    int (*Initialize)(const char* applicationFolder, unsigned options);
    /// Answers each Initialize, once all engines and devices have gone.
    void (*Finalize)(void);
    /// Either is null where the adapter lacks that engine.
    const RedSdkTable* mOpenCL;
    const RedSdkTable* mCUDA;
} RedAdapter;

/// The type of ZVGetRedAdapter, which answers null for a version that it does not speak. The library stays loaded.
typedef const RedAdapter* RedAdapterGetter(uint32_t version);

#ifdef __cplusplus
}
#endif
// NOLINTEND(modernize-*)
