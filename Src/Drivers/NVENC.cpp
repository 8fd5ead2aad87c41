#include "Drivers/NVENC.h"

#include "Drivers/LibraryNames.h"

namespace ZV {

NVENCDriver::NVENCDriver()
    : NV_ENCODE_API_FUNCTION_LIST(MakeVersioned<NV_ENCODE_API_FUNCTION_LIST>()), mLibrary(kNVENCLibraryName)
{}

std::optional<NVENCSTATUS> NVENCDriver::CreateInstance()
{
    const auto create = mLibrary.Find<decltype(&NvEncodeAPICreateInstance)>("NvEncodeAPICreateInstance");
    return create ? std::optional(create(this)) : std::nullopt;
}

} // namespace ZV
