/*
 * Maps a framework value to a fixed display name, with "Unknown" for values outside the three
 * cases.
 */
#pragma once

#include "Zuraver/Types.h"

namespace ZV {

constexpr const char* GetFrameworkName(DeviceFramework framework)
{
    switch (framework) {
    case kDeviceFramework_CUDA:
        return "CUDA";
    case kDeviceFramework_OpenCL:
        return "OpenCL";
    case kDeviceFramework_Metal:
        return "Metal";
    }
    return "Unknown";
}

} // namespace ZV
