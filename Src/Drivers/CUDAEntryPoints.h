// The entry points of the CUDA driver, apart from the two that start it. This one list gives the table and its loader.
#pragma once

/// CALLED(name, gate, naming, parameters...) is an entry point that the library calls. REQUIRED(name, gate, naming) is
/// one that a complete driver merely has to offer. The gate says from which version on it must be there, and the
/// naming which versioned symbol stands for it.
#define ZV_CUDA_ENTRY_POINTS(CALLED, REQUIRED)                                                                         \
    CALLED(cuDeviceGet, kAlways, kPlain, CUdevice*, int)                                                               \
    CALLED(cuDeviceGetCount, kAlways, kPlain, int*)                                                                    \
    CALLED(cuDeviceGetName, kAlways, kPlain, char*, int, CUdevice)                                                     \
    CALLED(cuDeviceComputeCapability, kAlways, kPlain, int*, int*, CUdevice)                                           \
    CALLED(cuDeviceGetAttribute, kAlways, kPlain, int*, CUdevice_attribute, CUdevice)                                  \
    CALLED(cuCtxDestroy, kAlways, kV2From4000, CUcontext)                                                              \
    CALLED(cuCtxPushCurrent, kAlways, kV2From4000, CUcontext)                                                          \
    CALLED(cuCtxPopCurrent, kAlways, kV2From4000, CUcontext*)                                                          \
    CALLED(cuCtxSynchronize, kAlways, kPlain, void)                                                                    \
    CALLED(cuModuleLoadData, kAlways, kPlain, CUmodule*, const void*)                                                  \
    CALLED(cuModuleUnload, kAlways, kPlain, CUmodule)                                                                  \
    CALLED(cuModuleGetFunction, kAlways, kPlain, CUfunction*, CUmodule, const char*)                                   \
    CALLED(cuModuleGetTexRef, kAlways, kPlain, CUtexref*, CUmodule, const char*)                                       \
    CALLED(cuMemFreeHost, kAlways, kPlain, void*)                                                                      \
    CALLED(cuMemHostAlloc, kAlways, kPlain, void**, size_t, unsigned)                                                  \
    CALLED(cuFuncSetBlockShape, kAlways, kPlain, CUfunction, int, int, int)                                            \
    CALLED(cuFuncSetSharedSize, kAlways, kPlain, CUfunction, unsigned)                                                 \
    CALLED(cuArrayDestroy, kAlways, kPlain, CUarray)                                                                   \
    CALLED(cuTexRefSetAddressMode, kAlways, kPlain, CUtexref, int, CUaddress_mode)                                     \
    CALLED(cuTexRefSetFilterMode, kAlways, kPlain, CUtexref, CUfilter_mode)                                            \
    CALLED(cuParamSetSize, kAlways, kPlain, CUfunction, unsigned)                                                      \
    CALLED(cuParamSetv, kAlways, kPlain, CUfunction, int, void*, unsigned)                                             \
    CALLED(cuLaunchGridAsync, kAlways, kPlain, CUfunction, int, int, CUstream)                                         \
    CALLED(cuEventCreate, kAlways, kPlain, CUevent*, unsigned)                                                         \
    CALLED(cuEventRecord, kAlways, kPlain, CUevent, CUstream)                                                          \
    CALLED(cuEventQuery, kAlways, kPlain, CUevent)                                                                     \
    CALLED(cuEventSynchronize, kAlways, kPlain, CUevent)                                                               \
    CALLED(cuEventDestroy, kAlways, kV2From4000, CUevent)                                                              \
    CALLED(cuEventElapsedTime, kAlways, kPlain, float*, CUevent, CUevent)                                              \
    CALLED(cuStreamCreate, kAlways, kPlain, CUstream*, unsigned)                                                       \
    CALLED(cuStreamWaitEvent, kAlways, kPlain, CUstream, CUevent, unsigned)                                            \
    CALLED(cuStreamSynchronize, kAlways, kPlain, CUstream)                                                             \
    CALLED(cuStreamDestroy, kAlways, kV2From4000, CUstream)                                                            \
    CALLED(cuDeviceTotalMem, kAlways, kV2From3020, size_t*, CUdevice)                                                  \
    CALLED(cuCtxCreate, kAlways, kV2From3020, CUcontext*, unsigned, CUdevice)                                          \
    CALLED(cuModuleGetGlobal, kAlways, kV2From3020, CUdeviceptr*, size_t*, CUmodule, const char*)                      \
    CALLED(cuMemAlloc, kAlways, kV2From3020, CUdeviceptr*, size_t)                                                     \
    CALLED(cuMemAllocPitch, kAlways, kV2From3020, CUdeviceptr*, size_t*, size_t, size_t, unsigned)                     \
    CALLED(cuMemFree, kAlways, kV2From3020, CUdeviceptr)                                                               \
    CALLED(cuMemAllocHost, kAlways, kV2From3020, void**, size_t)                                                       \
    CALLED(cuMemHostGetDevicePointer, kAlways, kV2From3020, CUdeviceptr*, void*, unsigned)                             \
    CALLED(cuMemcpyHtoD, kAlways, kV2From3020, CUdeviceptr, const void*, size_t)                                       \
    CALLED(cuMemcpyDtoH, kAlways, kV2From3020, void*, CUdeviceptr, size_t)                                             \
    CALLED(cuMemcpyHtoDAsync, kAlways, kV2From3020, CUdeviceptr, const void*, size_t, CUstream)                        \
    CALLED(cuMemcpyDtoHAsync, kAlways, kV2From3020, void*, CUdeviceptr, size_t, CUstream)                              \
    CALLED(cuMemcpy2DAsync, kAlways, kV2From3020, const CUDA_MEMCPY2D*, CUstream)                                      \
    CALLED(cuArray3DCreate, kAlways, kV2From3020, CUarray*, const CUDA_ARRAY3D_DESCRIPTOR*)                            \
    CALLED(cuTexRefSetAddress2D, kAlways, kV3From4010, CUtexref, const CUDA_ARRAY_DESCRIPTOR*, CUdeviceptr, size_t)    \
    CALLED(cuCtxSetCurrent, Driver(4000), kPlain, CUcontext)                                                           \
    CALLED(cuCtxGetCurrent, Driver(4000), kPlain, CUcontext*)                                                          \
    CALLED(cuCtxGetDevice, kAlways, kPlain, CUdevice*)                                                                 \
    CALLED(cuMemHostRegister, Driver(4000), kPlain, void*, size_t, unsigned)                                           \
    CALLED(cuMemHostUnregister, Driver(4000), kPlain, void*)                                                           \
    CALLED(cuLaunchKernel, Driver(4000), kPlain, CUfunction, unsigned, unsigned, unsigned, unsigned, unsigned,         \
           unsigned, unsigned, CUstream, void**, void**)                                                               \
    CALLED(cuFuncSetCacheConfig, Driver(3000), kPlain, CUfunction, CUfunc_cache)                                       \
    CALLED(cuModuleLoadDataEx, Driver(2010), kPlain, CUmodule*, const void*, unsigned, CUjit_option*, void**)          \
    CALLED(cuGLCtxCreate, Driver(2010), kV2From3020, CUcontext*, unsigned, CUdevice)                                   \
    REQUIRED(cuDeviceGetProperties, kAlways, kPlain)                                                                   \
    REQUIRED(cuCtxAttach, kAlways, kPlain)                                                                             \
    REQUIRED(cuCtxDetach, kAlways, kPlain)                                                                             \
    REQUIRED(cuCtxSetLimit, kAlways, kPlain)                                                                           \
    REQUIRED(cuCtxGetCacheConfig, kAlways, kPlain)                                                                     \
    REQUIRED(cuCtxSetCacheConfig, kAlways, kPlain)                                                                     \
    REQUIRED(cuCtxGetApiVersion, kAlways, kPlain)                                                                      \
    REQUIRED(cuModuleLoad, kAlways, kPlain)                                                                            \
    REQUIRED(cuFuncGetAttribute, kAlways, kPlain)                                                                      \
    REQUIRED(cuTexRefCreate, kAlways, kPlain)                                                                          \
    REQUIRED(cuTexRefDestroy, kAlways, kPlain)                                                                         \
    REQUIRED(cuTexRefSetArray, kAlways, kPlain)                                                                        \
    REQUIRED(cuTexRefSetFormat, kAlways, kPlain)                                                                       \
    REQUIRED(cuTexRefSetFlags, kAlways, kPlain)                                                                        \
    REQUIRED(cuTexRefGetArray, kAlways, kPlain)                                                                        \
    REQUIRED(cuTexRefGetAddressMode, kAlways, kPlain)                                                                  \
    REQUIRED(cuTexRefGetFilterMode, kAlways, kPlain)                                                                   \
    REQUIRED(cuTexRefGetFormat, kAlways, kPlain)                                                                       \
    REQUIRED(cuTexRefGetFlags, kAlways, kPlain)                                                                        \
    REQUIRED(cuParamSeti, kAlways, kPlain)                                                                             \
    REQUIRED(cuParamSetf, kAlways, kPlain)                                                                             \
    REQUIRED(cuParamSetTexRef, kAlways, kPlain)                                                                        \
    REQUIRED(cuLaunch, kAlways, kPlain)                                                                                \
    REQUIRED(cuLaunchGrid, kAlways, kPlain)                                                                            \
    REQUIRED(cuStreamAddCallback, kAlways, kPlain)                                                                     \
    REQUIRED(cuStreamQuery, kAlways, kPlain)                                                                           \
    REQUIRED(cuMipmappedArrayCreate, Driver(5000), kPlain)                                                             \
    REQUIRED(cuMipmappedArrayDestroy, Driver(5000), kPlain)                                                            \
    REQUIRED(cuMipmappedArrayGetLevel, Driver(5000), kPlain)                                                           \
    REQUIRED(cuFuncSetSharedMemConfig, Driver(4020), kPlain)                                                           \
    REQUIRED(cuCtxGetSharedMemConfig, Driver(4020), kPlain)                                                            \
    REQUIRED(cuCtxSetSharedMemConfig, Driver(4020), kPlain)                                                            \
    REQUIRED(cuDeviceGetByPCIBusId, Requested(4010), kPlain)                                                           \
    REQUIRED(cuDeviceGetPCIBusId, Requested(4010), kPlain)                                                             \
    REQUIRED(cuIpcGetEventHandle, Requested(4010), kPlain)                                                             \
    REQUIRED(cuIpcOpenEventHandle, Requested(4010), kPlain)                                                            \
    REQUIRED(cuIpcGetMemHandle, Requested(4010), kPlain)                                                               \
    REQUIRED(cuIpcOpenMemHandle, Requested(4010), kPlain)                                                              \
    REQUIRED(cuIpcCloseMemHandle, Requested(4010), kPlain)                                                             \
    REQUIRED(cuMemGetInfo, kAlways, kV2From3020)                                                                       \
    REQUIRED(cuMemGetAddressRange, kAlways, kV2From3020)                                                               \
    REQUIRED(cuMemcpyDtoD, kAlways, kV2From3020)                                                                       \
    REQUIRED(cuMemcpyDtoA, kAlways, kV2From3020)                                                                       \
    REQUIRED(cuMemcpyAtoD, kAlways, kV2From3020)                                                                       \
    REQUIRED(cuMemcpyHtoA, kAlways, kV2From3020)                                                                       \
    REQUIRED(cuMemcpyAtoH, kAlways, kV2From3020)                                                                       \
    REQUIRED(cuMemcpyAtoA, kAlways, kV2From3020)                                                                       \
    REQUIRED(cuMemcpy2D, kAlways, kV2From3020)                                                                         \
    REQUIRED(cuMemcpy2DUnaligned, kAlways, kV2From3020)                                                                \
    REQUIRED(cuMemcpy3D, kAlways, kV2From3020)                                                                         \
    REQUIRED(cuMemcpyHtoAAsync, kAlways, kV2From3020)                                                                  \
    REQUIRED(cuMemcpyAtoHAsync, kAlways, kV2From3020)                                                                  \
    REQUIRED(cuMemcpy3DAsync, kAlways, kV2From3020)                                                                    \
    REQUIRED(cuMemsetD8, kAlways, kV2From3020)                                                                         \
    REQUIRED(cuMemsetD16, kAlways, kV2From3020)                                                                        \
    REQUIRED(cuMemsetD32, kAlways, kV2From3020)                                                                        \
    REQUIRED(cuMemsetD2D8, kAlways, kV2From3020)                                                                       \
    REQUIRED(cuMemsetD2D16, kAlways, kV2From3020)                                                                      \
    REQUIRED(cuMemsetD2D32, kAlways, kV2From3020)                                                                      \
    REQUIRED(cuArrayCreate, kAlways, kV2From3020)                                                                      \
    REQUIRED(cuArrayGetDescriptor, kAlways, kV2From3020)                                                               \
    REQUIRED(cuArray3DGetDescriptor, kAlways, kV2From3020)                                                             \
    REQUIRED(cuTexRefSetAddress, kAlways, kV2From3020)                                                                 \
    REQUIRED(cuTexRefGetAddress, kAlways, kV2From3020)                                                                 \
    REQUIRED(cuMemcpy, Driver(4000), kPlain)                                                                           \
    REQUIRED(cuMemcpyAsync, Driver(4000), kPlain)                                                                      \
    REQUIRED(cuMemcpyPeer, Driver(4000), kPlain)                                                                       \
    REQUIRED(cuModuleGetSurfRef, Driver(3010), kPlain)                                                                 \
    REQUIRED(cuSurfRefSetArray, Driver(3010), kPlain)                                                                  \
    REQUIRED(cuSurfRefGetArray, Driver(3010), kPlain)                                                                  \
    REQUIRED(cuCtxGetLimit, Driver(3010), kPlain)                                                                      \
    REQUIRED(cuMemcpyDtoDAsync, Driver(3000), kPlain)                                                                  \
    REQUIRED(cuGraphicsUnregisterResource, Driver(3000), kPlain)                                                       \
    REQUIRED(cuGraphicsSubResourceGetMappedArray, Driver(3000), kPlain)                                                \
    REQUIRED(cuGraphicsResourceGetMappedPointer, Driver(3000), kV2From3020)                                            \
    REQUIRED(cuGraphicsResourceSetMapFlags, Driver(3000), kPlain)                                                      \
    REQUIRED(cuGraphicsMapResources, Driver(3000), kPlain)                                                             \
    REQUIRED(cuGraphicsUnmapResources, Driver(3000), kPlain)                                                           \
    REQUIRED(cuGetExportTable, Driver(3000), kPlain)                                                                   \
    REQUIRED(cuMemHostGetFlags, Driver(2030), kPlain)                                                                  \
    REQUIRED(cuModuleLoadFatBinary, Driver(2010), kPlain)                                                              \
    REQUIRED(cuGraphicsGLRegisterBuffer, Driver(2010), kPlain)                                                         \
    REQUIRED(cuGraphicsGLRegisterImage, Driver(2010), kPlain)
