// The CUDA driver, loaded at run time.
#pragma once

#include "Drivers/CUDAEntryPoints.h"
#include "Drivers/CUDATypes.h"
#include "Drivers/DriverHandle.h"
#include "Zuraver/Result.h"

#include <string>

namespace ZV {

/// The version of the driver API whose signatures the table has.
inline constexpr int kCUDAApiVersion = 8000;

/// What a driver counts as that is too old to say.
inline constexpr int kOldestCUDADriverVersion = 1000;

struct CUDADriver
{
    /// Null on the oldest drivers.
    CUresult (*cuDriverGetVersion)(int*);

#define ZV_CALLED(name, gate, naming, ...) CUresult (*name)(__VA_ARGS__);
#define ZV_REQUIRED(name, gate, naming)
    ZV_CUDA_ENTRY_POINTS(ZV_CALLED, ZV_REQUIRED)
#undef ZV_CALLED
#undef ZV_REQUIRED
};

/// Loads and starts the driver, which then stays loaded. Gives CUDA_ERROR_UNKNOWN when the library or one of its entry
/// points is missing, and otherwise the driver's own result. A load that fails leaves the table as it was. Safe from
/// any thread; a repeated load with the same version does not disturb the table's users.
CUresult LoadCUDADriver(unsigned flags, int requestedApiVersion);

/// The entry points. They are null until a load has succeeded.
const CUDADriver& CUDA();

constexpr Result ToResult(CUresult result)
{
    if (result == CUDA_SUCCESS)
        return kResult_Success;
    return result == CUDA_ERROR_OUT_OF_MEMORY ? kResult_OutOfMemory : kResult_Failure;
}

std::string GetCUDAResultName(int result);

/// 0 when the query fails.
int GetCUDADeviceAttribute(CUdevice device, CUdevice_attribute attribute);

/// The library's interface carries device addresses as untyped pointers.
inline CUdeviceptr ToDeviceAddress(const void* pointer)
{
    return reinterpret_cast<CUdeviceptr>(pointer);
}

inline void* ToPointer(CUdeviceptr address)
{
    return reinterpret_cast<void*>(address);
}

inline CUdevice ToCUDADevice(const void* deviceHandle)
{
    return static_cast<CUdevice>(reinterpret_cast<intptr_t>(deviceHandle));
}

/// For a call whose failure nobody can be told of, or that would leave a thread in the wrong context.
template <typename Call, typename... Arguments>
CUresult CallWithSecondTry(Call call, Arguments... arguments)
{
    return call(arguments...) == CUDA_SUCCESS ? CUDA_SUCCESS : call(arguments...);
}

/// Makes a context current for a scope, and then restores the one before.
class CUDAContextScope
{
public:
    explicit CUDAContextScope(CUcontext context);
    CUDAContextScope(const CUDAContextScope&) = delete;
    CUDAContextScope& operator=(const CUDAContextScope&) = delete;
    ~CUDAContextScope();

    /// Not CUDA_SUCCESS when the context could not be made current.
    CUresult GetResult() const { return mResult; }

private:
    CUresult mResult = CUDA_SUCCESS;
    bool mPushed = false;
};

/// Own, for an object of a context. The object keeps its context alive, as OpenCL's objects do by themselves, and makes
/// it current for the release. So it may be released on any thread, and after its device has been terminated.
template <typename Object, typename Release>
DriverHandle<Object*> OwnInContext(DriverHandle<CUcontext> context, Object* handle, Release release)
{
    return Own(handle, [context = std::move(context), release](Object* object) mutable {
        const DriverHandle<CUcontext> lastUse = std::move(context);
        const CUDAContextScope scope(lastUse.get());
        release(object);
    });
}

} // namespace ZV
