// The codec simulators reach a device as any other client of the CUDA driver does.
#pragma once

#include "Drivers/CUDATypes.h"
#include "Simulation/Simulation.h"

#include <cstddef>

extern "C" {
CUresult cuCtxGetCurrent(CUcontext* context);
CUresult cuCtxGetDevice(CUdevice* device);
CUresult cuCtxPushCurrent_v2(CUcontext context);
CUresult cuCtxPopCurrent_v2(CUcontext* context);
CUresult cuMemAlloc_v2(CUdeviceptr* address, size_t size);
CUresult cuMemFree_v2(CUdeviceptr address);
CUresult cuMemGetAddressRange_v2(CUdeviceptr* base, size_t* size, CUdeviceptr address);
CUresult cuMemcpyHtoD_v2(CUdeviceptr destination, const void* source, size_t size);
CUresult cuMemcpyHtoDAsync_v2(CUdeviceptr destination, const void* source, size_t size, CUstream stream);
CUresult cuMemcpyDtoH_v2(void* destination, CUdeviceptr source, size_t size);
CUresult cuStreamSynchronize(CUstream stream);
}

namespace Simulation::Codec {

/// Makes a context current for calls that a simulator makes on its own behalf, which are neither counted nor failed.
class ContextScope
{
public:
    explicit ContextScope(CUcontext context) : mPushed(context && cuCtxPushCurrent_v2(context) == CUDA_SUCCESS) {}

    ~ContextScope()
    {
        CUcontext popped = nullptr;
        if (mPushed)
            cuCtxPopCurrent_v2(&popped);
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
