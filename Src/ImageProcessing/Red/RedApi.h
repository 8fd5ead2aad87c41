// The tables that RED's engines are created with, in which hooks lead allocations to the device's pools.
#pragma once

#include "Drivers/CUDARuntime.h"
#include "Drivers/DriverHandle.h"
#include "Zuraver/Device.h"

#include <new>

namespace ZV {

RedOpenCLApi MakeRedOpenCLApi();
RedCudaApi MakeRedCudaApi(const CUDARuntime& runtime);

/// Lets the OpenCL hooks know a buffer that is not theirs, for as long as the result is held.
DriverHandle<const void*> RegisterRedSourceBuffer(const Device& device, const void* source);

/// Runs the body of a hook, which the kit calls as a C function. Gives `failure` when the heap is exhausted.
template <typename Answer, typename Body>
Answer RunRedHook(Answer failure, Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return failure;
    }
}

} // namespace ZV
