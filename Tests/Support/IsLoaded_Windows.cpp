/*
 * Looks for the file name alone, so the folder does not count.
 */
#include "IsLoaded.h"

#include <windows.h>

namespace ZV::Testing {

bool IsLoaded(const std::filesystem::path& library)
{
    return GetModuleHandleW(library.filename().c_str()) != nullptr;
}

} // namespace ZV::Testing
