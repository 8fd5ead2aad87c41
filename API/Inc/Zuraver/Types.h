// The small types that every family of the interface uses.
#pragma once

#include "Zuraver/Export.h"
#include "Zuraver/Result.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>

namespace ZV {

class CommandQueue;
class Device;
class Event;
class MemoryManager;

using CommandQueuePtr = boost::shared_ptr<CommandQueue>;
using DevicePtr = boost::shared_ptr<Device>;
using EventPtr = boost::shared_ptr<Event>;
using MemoryManagerPtr = boost::shared_ptr<MemoryManager>;

enum DeviceFramework : int32_t
{
    kDeviceFramework_CUDA = 0,
    kDeviceFramework_OpenCL = 1,
    kDeviceFramework_Metal = 2, ///< A name only: no Metal device is ever listed.
};

enum Vendor : int32_t
{
    kVendor_Apple = 0,
    kVendor_AMD = 1,
    kVendor_Intel = 2,
    kVendor_NVIDIA = 3,
    kVendor_Other = 4,
};

enum DeviceType : int32_t
{
    kDeviceType_GPU = 0,
    kDeviceType_CPU = 1,
};

/// Four floats as a kernel takes them. As a colour: blue, green, red, alpha.
struct alignas(16) float4
{
    float x, y, z, w;
};

/// The size of a work-group in work items, or of a grid in work-groups.
struct dim3
{
    uint32_t x = 1, y = 1, z = 1;
};

} // namespace ZV
