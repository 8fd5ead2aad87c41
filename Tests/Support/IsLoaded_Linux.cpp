/*
 * RTLD_NOLOAD finds only what is already loaded; dlclose returns the reference gained.
 */
#include "IsLoaded.h"

#include <dlfcn.h>

namespace ZV::Testing {

bool IsLoaded(const std::filesystem::path& library)
{
    void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    return module && dlclose(module) == 0;
}

} // namespace ZV::Testing
