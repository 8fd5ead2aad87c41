// NVIDIA's video decoder library, loaded at run time.
#pragma once

#include "Drivers/CUDATypes.h"

#include <ffnvcodec/dynlink_nvcuvid.h>

/// All are required, though the last two are never called. This one list gives the table and its loader.
#define ZV_NVCUVID_ENTRY_POINTS(X)                                                                                     \
    X(cuvidCreateVideoParser)                                                                                          \
    X(cuvidParseVideoData)                                                                                             \
    X(cuvidDestroyVideoParser)                                                                                         \
    X(cuvidCreateDecoder)                                                                                              \
    X(cuvidDestroyDecoder)                                                                                             \
    X(cuvidDecodePicture)                                                                                              \
    X(cuvidMapVideoFrame64)                                                                                            \
    X(cuvidUnmapVideoFrame64)                                                                                          \
    X(cuvidCtxLockCreate)                                                                                              \
    X(cuvidCtxLockDestroy)                                                                                             \
    X(cuvidCtxLock)                                                                                                    \
    X(cuvidCtxUnlock)

namespace ZV {

struct NVCUVIDDriver
{
#define ZV_DECLARE(name) t##name* name;
    ZV_NVCUVID_ENTRY_POINTS(ZV_DECLARE)
#undef ZV_DECLARE
};

/// Whether the library is loaded and complete, and then it stays loaded. A file that is missing is looked for again at
/// the next call; one that lacks an entry point is not. Safe from any thread.
bool LoadNVCUVID();

/// The entry points. They are null until a load has succeeded.
const NVCUVIDDriver& NVCUVID();

} // namespace ZV
