// The published header has only the types of the entry points. Declared through those, a wrong signature does not
// compile.
#pragma once

#include "Drivers/CUDATypes.h"
#include "Simulation/Simulation.h"

#include <ffnvcodec/dynlink_nvcuvid.h>

extern "C" {
SIMULATION_API tcuvidCreateVideoParser cuvidCreateVideoParser;
SIMULATION_API tcuvidParseVideoData cuvidParseVideoData;
SIMULATION_API tcuvidDestroyVideoParser cuvidDestroyVideoParser;
SIMULATION_API tcuvidCreateDecoder cuvidCreateDecoder;
SIMULATION_API tcuvidDestroyDecoder cuvidDestroyDecoder;
SIMULATION_API tcuvidDecodePicture cuvidDecodePicture;
SIMULATION_API tcuvidMapVideoFrame64 cuvidMapVideoFrame64;
SIMULATION_API tcuvidUnmapVideoFrame64 cuvidUnmapVideoFrame64;
SIMULATION_API tcuvidCtxLockCreate cuvidCtxLockCreate;
SIMULATION_API tcuvidCtxLockDestroy cuvidCtxLockDestroy;
SIMULATION_API tcuvidCtxLock cuvidCtxLock;
SIMULATION_API tcuvidCtxUnlock cuvidCtxUnlock;
}
