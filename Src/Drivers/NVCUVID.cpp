#include "Drivers/NVCUVID.h"

#include "Drivers/LibraryNames.h"

#include <moxcore/DynamicLibrary.h>
#include <moxcore/Immortal.h>

#include <mutex>
#include <optional>

namespace ZV {
namespace {

/// False when an entry point is missing.
bool Resolve(const moxcore::utility::DynamicLibrary& library, NVCUVIDDriver& table)
{
    bool isComplete = true;
#define ZV_RESOLVE(name)                                                                                               \
    table.name = library.Find<t##name*>(#name);                                                                        \
    isComplete = isComplete && table.name;
    ZV_NVCUVID_ENTRY_POINTS(ZV_RESOLVE)
#undef ZV_RESOLVE
    return isComplete;
}

NVCUVIDDriver gDriver;

} // namespace

bool LoadNVCUVID()
{
    static moxcore::utility::Immortal<std::mutex> mutex;
    static std::optional<bool> isComplete;
    const std::lock_guard lock(*mutex);
    if (isComplete)
        return *isComplete;

    moxcore::utility::DynamicLibrary library(kNVCUVIDLibraryName);
    if (!library)
        return false;
    NVCUVIDDriver table{};
    isComplete = Resolve(library, table);
    if (*isComplete) {
        library.KeepLoaded();
        gDriver = table;
    }
    return *isComplete;
}

const NVCUVIDDriver& NVCUVID()
{
    return gDriver;
}

} // namespace ZV
