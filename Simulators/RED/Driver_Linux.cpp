/*
 * Finds driver functions in the CUDA library already loaded, never loading it itself.
 */
#include "Engine.h"

#include <dlfcn.h>

namespace Simulation::RED {

void* FindInCUDADriver(const char* name)
{
    static void* const driver = dlopen("libcuda.so.1", RTLD_NOW | RTLD_NOLOAD);
    return dlsym(driver, name);
}

} // namespace Simulation::RED
