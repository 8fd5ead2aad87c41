#include "Drivers/CUDARuntime.h"

#include "Drivers/LibraryNames.h"

#include <moxcore/DynamicLibrary.h>

#include <optional>

namespace ZV {
namespace {

std::optional<CUDARuntime> Load()
{
    moxcore::utility::DynamicLibrary library(kCUDARuntimeLibraryName);
    CUDARuntime table{};
#define ZV_RESOLVE(name)                                                                                               \
    table.name = library.Find<decltype(table.name)>(#name);                                                            \
    if (!table.name)                                                                                                   \
        return std::nullopt;
    ZV_RESOLVE(cudaGetDevice)
    ZV_RESOLVE(cudaGetLastError)
    ZV_CUDA_RUNTIME_ALLOCATORS(ZV_RESOLVE)
#undef ZV_RESOLVE
    library.KeepLoaded();
    return table;
}

} // namespace

const CUDARuntime* FindCUDARuntime()
{
    static const std::optional<CUDARuntime> runtime = Load();
    return runtime ? &*runtime : nullptr;
}

} // namespace ZV
