// The CUDA runtime, loaded at run time. Only RED's CUDA engine needs it.
#pragma once

#include "Zuraver/RedAdapter.h"

/// The functions that the engine is handed as they are.
#define ZV_CUDA_RUNTIME_ALLOCATORS(X)                                                                                  \
    X(cudaFreeMipmappedArray)                                                                                          \
    X(cudaMalloc3D)                                                                                                    \
    X(cudaMalloc3DArray)                                                                                               \
    X(cudaMallocHost)                                                                                                  \
    X(cudaMallocMipmappedArray)                                                                                        \
    X(cudaMallocPitch)

namespace ZV {

inline constexpr int kCudaSuccess = 0;
inline constexpr int kCudaErrorInvalidValue = 1;
inline constexpr int kCudaErrorMemoryAllocation = 2;
inline constexpr int kCudaErrorInvalidDevicePointer = 17;
inline constexpr int kCudaErrorInvalidChannelDescriptor = 20;
inline constexpr int kCudaErrorInvalidDevice = 101;
inline constexpr int kCudaChannelFormatKindUnsigned = 1;
inline constexpr int kCudaChannelFormatKindFloat = 2;
inline constexpr unsigned kCudaArraySurfaceLoadStore = 2;

struct CUDARuntime
{
    int (*cudaGetDevice)(int* ordinal);
    int (*cudaGetLastError)();
#define ZV_DECLARE(name) decltype(RedCudaApi::m_##name) name;
    ZV_CUDA_RUNTIME_ALLOCATORS(ZV_DECLARE)
#undef ZV_DECLARE
};

/// Null when the library or one of its functions is missing. It is looked for once. Safe from any thread.
const CUDARuntime* FindCUDARuntime();

} // namespace ZV
