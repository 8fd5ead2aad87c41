// The codec simulators reach a device as any other client of the CUDA driver does.
#pragma once

#include "Drivers/CUDATypes.h"
#include "Simulation/Simulation.h"

#include <cstddef>

// In the simulated driver all versions of a name are one function. The plain names stay when a test hides the others.
extern "C" {
CUresult cuCtxGetCurrent(CUcontext* context);
CUresult cuCtxGetDevice(CUdevice* device);
CUresult cuCtxPushCurrent(CUcontext context);
CUresult cuCtxPopCurrent(CUcontext* context);
CUresult cuMemAlloc(CUdeviceptr* address, size_t size);
CUresult cuMemFree(CUdeviceptr address);
CUresult cuMemGetAddressRange(CUdeviceptr* base, size_t* size, CUdeviceptr address);
CUresult cuMemcpyHtoD(CUdeviceptr destination, const void* source, size_t size);
CUresult cuMemcpyHtoDAsync(CUdeviceptr destination, const void* source, size_t size, CUstream stream);
CUresult cuMemcpyDtoH(void* destination, CUdeviceptr source, size_t size);
CUresult cuStreamSynchronize(CUstream stream);
}

namespace Simulation::Codec {

/// Makes a context current for calls that a simulator makes on its own behalf, which are neither counted nor failed.
class ContextScope
{
public:
    explicit ContextScope(CUcontext context) : mPushed(context && cuCtxPushCurrent(context) == CUDA_SUCCESS) {}

    ~ContextScope()
    {
        CUcontext popped = nullptr;
        if (mPushed)
            cuCtxPopCurrent(&popped);
    }

    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

    /// False when the context is not alive.
    bool IsCurrent() const { return mPushed; }

private:
    InternalCalls mInternal;
    bool mPushed;
};

} // namespace Simulation::Codec
