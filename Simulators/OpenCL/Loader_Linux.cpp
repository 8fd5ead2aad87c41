#include "Runtime.h"

#include <dlfcn.h>

namespace OpenCLSimulator {

void PinLoader()
{
    dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace OpenCLSimulator
