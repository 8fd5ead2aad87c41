#include "Drivers/CUDA.h"

#include "Drivers/LibraryNames.h"

#include <moxcore/DynamicLibrary.h>
#include <moxcore/Immortal.h>

#include <cstring>
#include <mutex>

namespace ZV {
namespace {

/// The versions from which an entry point must exist.
struct Gate
{
    int mDriverVersion = 0;
    int mRequestedVersion = 0;
};

constexpr Gate kAlways;

constexpr Gate Driver(int version)
{
    return {version, 0};
}

constexpr Gate Requested(int version)
{
    return {0, version};
}

/// The requested versions from which a versioned symbol stands for an entry point.
enum Naming
{
    kPlain,
    kV2From3020,
    kV2From4000,
    kV3From4010, ///< And _v2 from 3020.
};

const char* Suffix(Naming naming, int requestedVersion)
{
    if (naming == kV3From4010 && requestedVersion >= 4010)
        return "_v3";
    if (naming != kPlain && requestedVersion >= (naming == kV2From4000 ? 4000 : 3020))
        return "_v2";
    return "";
}

/// False when an entry point is missing.
bool Resolve(const moxcore::utility::DynamicLibrary& library, int driverVersion, int requestedVersion,
             CUDADriver& table)
{
    bool isComplete = true;
    const auto find = [&](const std::string& name, Gate gate, Naming naming) -> void* {
        if (driverVersion < gate.mDriverVersion || requestedVersion < gate.mRequestedVersion)
            return nullptr;
        void* address = library.Find((name + Suffix(naming, requestedVersion)).c_str());
        isComplete = isComplete && address;
        return address;
    };

#define ZV_CALLED(name, gate, naming, ...)                                                                             \
    table.name = reinterpret_cast<decltype(table.name)>(find(#name, gate, naming));
#define ZV_REQUIRED(name, gate, naming) find(#name, gate, naming);
    ZV_CUDA_ENTRY_POINTS(ZV_CALLED, ZV_REQUIRED)
#undef ZV_CALLED
#undef ZV_REQUIRED
    return isComplete;
}

CUDADriver gDriver;

} // namespace

CUresult LoadCUDADriver(unsigned flags, int requestedApiVersion)
{
    moxcore::utility::DynamicLibrary library(kCUDALibraryName);
    library.KeepLoaded();
    const auto initialize = library.Find<CUresult (*)(unsigned)>("cuInit");
    if (!initialize)
        return CUDA_ERROR_UNKNOWN;
    if (const CUresult result = initialize(flags))
        return result;

    CUDADriver table{};
    int driverVersion = kOldestCUDADriverVersion;
    table.cuDriverGetVersion = library.Find<decltype(table.cuDriverGetVersion)>("cuDriverGetVersion");
    if (table.cuDriverGetVersion) {
        if (const CUresult result = table.cuDriverGetVersion(&driverVersion))
            return result;
    }
    if (!Resolve(library, driverVersion, requestedApiVersion, table))
        return CUDA_ERROR_UNKNOWN;

    // Other threads may be calling through the table, so it is written only when it changes.
    static moxcore::utility::Immortal<std::mutex> mutex;
    const std::lock_guard lock(*mutex);
    if (std::memcmp(&gDriver, &table, sizeof(table)) != 0)
        gDriver = table;
    return CUDA_SUCCESS;
}

const CUDADriver& CUDA()
{
    return gDriver;
}

std::string GetCUDAResultName(int result)
{
    switch (result) {
#define ZV_CASE(name, value)                                                                                           \
    case name:                                                                                                         \
        return #name;
        ZV_CUDA_RESULTS(ZV_CASE)
#undef ZV_CASE
    default:
        return "Unrecognized CUDA result (" + std::to_string(result) + ")";
    }
}

int GetCUDADeviceAttribute(CUdevice device, CUdevice_attribute attribute)
{
    int value = 0;
    return CUDA().cuDeviceGetAttribute(&value, attribute, device) == CUDA_SUCCESS ? value : 0;
}

CUDAContextScope::CUDAContextScope(CUcontext context)
{
    CUcontext current = nullptr;
    if (CUDA().cuCtxGetCurrent(&current) == CUDA_SUCCESS && current == context)
        return;
    mResult = CallWithSecondTry(CUDA().cuCtxPushCurrent, context);
    mPushed = mResult == CUDA_SUCCESS;
}

CUDAContextScope::~CUDAContextScope()
{
    CUcontext popped = nullptr;
    if (mPushed)
        CallWithSecondTry(CUDA().cuCtxPopCurrent, &popped);
}

} // namespace ZV
