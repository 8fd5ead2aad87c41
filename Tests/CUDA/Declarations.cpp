// Holds our declarations of the CUDA driver against a toolkit's own header. Compiling it is the test.

#include <cstddef>
#include <tuple>
#include <type_traits>

namespace Ours {
#include "Drivers/CUDAEntryPoints.h"
#include "Drivers/CUDATypes.h"

// One function pointer for each called entry point, declared in this namespace so that its
// parameters have our types. Only decltype looks at the members. The prefix keeps them out of
// reach of cuda.h, whose macros would otherwise rename a later use such as cuMemAlloc to
// cuMemAlloc_v2.
struct Table
{
#define ZV_CALLED(name, gate, naming, ...) CUresult (*Our_##name)(__VA_ARGS__);
// Entries of this kind give no member and so no signature check. The macro stays defined because
// the list is expanded again below.
#define ZV_REQUIRED(...)
    ZV_CUDA_ENTRY_POINTS(ZV_CALLED, ZV_REQUIRED)
#undef ZV_CALLED
};

// cuda.h makes this name a macro, so our value is kept under another name while it can still be
// reached.
constexpr unsigned kSurfaceFlag = CUDA_ARRAY3D_SURFACE_LDST;
} // namespace Ours

#undef CUDA_VERSION
#undef CUDAAPI
#define CUDA_ENABLE_DEPRECATED
#include <cuda.h>

// The toolkit's own name has moved on to a later version than the one that we load, and OpenGL's needs another header.
#undef cuCtxCreate
CUresult cuCtxCreate(CUcontext*, unsigned int, CUdevice);
// Only its type is used, so it needs no definition.
decltype(cuCtxCreate) cuGLCtxCreate;

/// The types differ by their namespace, so what is compared is how they are passed.
template <typename Our, typename Their>
constexpr bool IsAlike()
{
    // Pointers are peeled level by level. Two structs then match whatever their members, so
    // layouts are checked separately with SAME_FIELD. For scalars const counts: const char* does
    // not match char*.
    if constexpr (std::is_pointer_v<Our> && std::is_pointer_v<Their>)
        return IsAlike<std::remove_pointer_t<Our>, std::remove_pointer_t<Their>>();
    else if constexpr (std::is_enum_v<Our> && std::is_enum_v<Their>)
        return sizeof(Our) == sizeof(Their);
    else
        return std::is_same_v<Our, Their> || (std::is_class_v<Our> && std::is_class_v<Their>);
}

template <typename... Our, typename... Their>
constexpr bool HaveOneSignature(Ours::CUresult (*)(Our...), CUresult (*)(Their...))
{
    // Both packs expand in step, so a differing number of parameters stops compilation instead of
    // giving false.
    return (IsAlike<Our, Their>() && ...);
}

// Beside ## and # the name stays as written, while &name goes through the toolkit's macros first
// and so means the version that cuda.h maps it to. The null pointers serve only to deduce the
// parameter types.
#define ZV_CALLED(name, ...)                                                                                           \
    static_assert(HaveOneSignature(decltype(Ours::Table::Our_##name)(), decltype (&name)()), #name);
ZV_CUDA_ENTRY_POINTS(ZV_CALLED, ZV_REQUIRED)

// Toolkits no longer name these two.
enum
{
    // At global scope, so that SAME_VALUE finds them as ::name like the toolkit's own.
    CUDA_ERROR_PEER_MEMORY_ALREADY_REGISTERED = 706,
    CUDA_ERROR_PEER_MEMORY_NOT_REGISTERED = 707,
};

// The trailing parameter lets the macro take the entries of the result list as well as a name
// alone.
#define SAME_VALUE(name, ...) static_assert(int{Ours::name} == static_cast<int>(::name), #name);
ZV_CUDA_RESULTS(SAME_VALUE)
SAME_VALUE(CUDA_ERROR_NOT_SUPPORTED)
SAME_VALUE(CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT)
SAME_VALUE(CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT)
SAME_VALUE(CU_DEVICE_ATTRIBUTE_INTEGRATED)
SAME_VALUE(CU_DEVICE_ATTRIBUTE_TCC_DRIVER)
SAME_VALUE(CU_DEVICE_ATTRIBUTE_TEXTURE_PITCH_ALIGNMENT)
SAME_VALUE(CU_CTX_SCHED_AUTO)
SAME_VALUE(CU_CTX_SCHED_YIELD)
SAME_VALUE(CU_EVENT_DEFAULT)
SAME_VALUE(CU_AD_FORMAT_UNSIGNED_INT8)
SAME_VALUE(CU_AD_FORMAT_UNSIGNED_INT16)
SAME_VALUE(CU_AD_FORMAT_UNSIGNED_INT32)
SAME_VALUE(CU_AD_FORMAT_HALF)
SAME_VALUE(CU_AD_FORMAT_FLOAT)
SAME_VALUE(CU_TR_ADDRESS_MODE_WRAP)
SAME_VALUE(CU_TR_ADDRESS_MODE_CLAMP)
SAME_VALUE(CU_TR_ADDRESS_MODE_MIRROR)
SAME_VALUE(CU_TR_ADDRESS_MODE_BORDER)
SAME_VALUE(CU_TR_FILTER_MODE_POINT)
SAME_VALUE(CU_TR_FILTER_MODE_LINEAR)
SAME_VALUE(CU_FUNC_CACHE_PREFER_NONE)
SAME_VALUE(CU_FUNC_CACHE_PREFER_SHARED)
SAME_VALUE(CU_FUNC_CACHE_PREFER_L1)
SAME_VALUE(CU_JIT_MAX_REGISTERS)
SAME_VALUE(CU_MEMORYTYPE_HOST)
SAME_VALUE(CU_MEMORYTYPE_DEVICE)
SAME_VALUE(CU_MEMORYTYPE_ARRAY)
SAME_VALUE(CU_MEMORYTYPE_UNIFIED)
static_assert(Ours::kSurfaceFlag == CUDA_ARRAY3D_SURFACE_LDST);

// The size alone would miss two swapped members of equal size, so the offset is compared too.
#define SAME_FIELD(type, field)                                                                                        \
    static_assert(offsetof(Ours::type, field) == offsetof(::type, field) && sizeof(Ours::type) == sizeof(::type),      \
                  #field);
SAME_FIELD(CUDA_ARRAY_DESCRIPTOR, Width)
SAME_FIELD(CUDA_ARRAY_DESCRIPTOR, Height)
SAME_FIELD(CUDA_ARRAY_DESCRIPTOR, Format)
SAME_FIELD(CUDA_ARRAY_DESCRIPTOR, NumChannels)
SAME_FIELD(CUDA_ARRAY3D_DESCRIPTOR, Width)
SAME_FIELD(CUDA_ARRAY3D_DESCRIPTOR, Height)
SAME_FIELD(CUDA_ARRAY3D_DESCRIPTOR, Depth)
SAME_FIELD(CUDA_ARRAY3D_DESCRIPTOR, Format)
SAME_FIELD(CUDA_ARRAY3D_DESCRIPTOR, NumChannels)
SAME_FIELD(CUDA_ARRAY3D_DESCRIPTOR, Flags)
SAME_FIELD(CUDA_MEMCPY2D, srcXInBytes)
SAME_FIELD(CUDA_MEMCPY2D, srcY)
SAME_FIELD(CUDA_MEMCPY2D, srcMemoryType)
SAME_FIELD(CUDA_MEMCPY2D, srcHost)
SAME_FIELD(CUDA_MEMCPY2D, srcDevice)
SAME_FIELD(CUDA_MEMCPY2D, srcArray)
SAME_FIELD(CUDA_MEMCPY2D, srcPitch)
SAME_FIELD(CUDA_MEMCPY2D, dstXInBytes)
SAME_FIELD(CUDA_MEMCPY2D, dstY)
SAME_FIELD(CUDA_MEMCPY2D, dstMemoryType)
SAME_FIELD(CUDA_MEMCPY2D, dstHost)
SAME_FIELD(CUDA_MEMCPY2D, dstDevice)
SAME_FIELD(CUDA_MEMCPY2D, dstArray)
SAME_FIELD(CUDA_MEMCPY2D, dstPitch)
SAME_FIELD(CUDA_MEMCPY2D, WidthInBytes)
SAME_FIELD(CUDA_MEMCPY2D, Height)
