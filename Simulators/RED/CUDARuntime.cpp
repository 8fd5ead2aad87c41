// As much of the CUDA runtime as the library looks up.
#include "Drivers/CUDARuntime.h"
#include "Codec/CUDAAccess.h"

namespace {

constexpr int kCudaErrorUnknown = 30;
constexpr int kCudaErrorNotSupported = 71;

} // namespace

#pragma GCC visibility push(default)
extern "C" {

// Every error of the driver, such as a missing current context, comes out as kCudaErrorUnknown.
int cudaGetDevice(int* ordinal)
{
    if (Simulation::BeginCall("cudaGetDevice"))
        return kCudaErrorUnknown;
    const Simulation::InternalCalls internal;
    return cuCtxGetDevice(ordinal) == CUDA_SUCCESS ? ZV::kCudaSuccess : kCudaErrorUnknown;
}

// No error is remembered: after a failed cudaGetDevice this still answers success, unless
// BeginCall makes this very call fail.
int cudaGetLastError()
{
    return Simulation::BeginCall("cudaGetLastError") ? kCudaErrorUnknown : ZV::kCudaSuccess;
}

// Defined without parameters, since C linkage matches by name alone. The caller's arguments are
// ignored and its output pointers stay unwritten, so it must go by the returned error.
#define SIMULATION_REFUSE(name)                                                                                        \
    int name()                                                                                                         \
    {                                                                                                                  \
        Simulation::ReportViolation(#name, "this memory would bypass the pools, and is not simulated");                \
        return kCudaErrorNotSupported;                                                                                 \
    }
ZV_CUDA_RUNTIME_ALLOCATORS(SIMULATION_REFUSE)
#undef SIMULATION_REFUSE
}
#pragma GCC visibility pop
