// The entry points that are implemented. Each runs under the driver's lock, and may throw a Refusal.
#pragma once

#include "Drivers/CUDAEntryPoints.h"
#include "Drivers/CUDATypes.h"

namespace Simulation::CUDA {

#define SIMULATION_DECLARE(name, gate, naming, ...) CUresult name(__VA_ARGS__);
#define SIMULATION_SKIP(...)
ZV_CUDA_ENTRY_POINTS(SIMULATION_DECLARE, SIMULATION_SKIP)
#undef SIMULATION_DECLARE
#undef SIMULATION_SKIP

CUresult cuInit(unsigned flags);
CUresult cuDriverGetVersion(int* version);

// For the other simulators and for tests.
CUresult cuCtxGetDevice(CUdevice* device);
CUresult cuStreamQuery(CUstream stream);
CUresult cuMemGetInfo(size_t* free, size_t* total);
CUresult cuMemGetAddressRange(CUdeviceptr* base, size_t* size, CUdeviceptr address);
CUresult cuMemcpy2D(const CUDA_MEMCPY2D* copy);

} // namespace Simulation::CUDA
