// Metal has names only: no Metal device is ever listed, and no Metal module exists.
#pragma once

#include "Zuraver/Types.h"

namespace ZV {

/// Always null.
ZV_API void* FindKernelFromMetalModule(void* module, const char* kernelName);

/// Always 1 by 1 by 1.
ZV_API dim3 FindThreadBlockSize2DFromMetalKernel(void* kernel);

} // namespace ZV
