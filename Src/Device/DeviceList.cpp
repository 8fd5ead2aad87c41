#include "Device/DeviceList.h"

#include "Drivers/CUDA.h"
#include "Drivers/OpenCL.h"
#include "Support/Diagnostics.h"
#include "Support/Settings.h"

#include <moxcore/Immortal.h>

#include <algorithm>
#include <mutex>

namespace ZV {
namespace {

struct DeviceList
{
    std::mutex mMutex;
    std::vector<DevicePtr> mDevices;
};

// Never destroyed: a process that exits without Terminate leaves its devices to the system.
DeviceList& GetList()
{
    static moxcore::utility::Immortal<DeviceList> list;
    return *list;
}

/// Whether there was a device to append.
bool Append(DevicePtr device)
{
    if (!device)
        return false;
    const std::lock_guard lock(GetList().mMutex);
    GetList().mDevices.push_back(std::move(device));
    return true;
}

/// `query` takes the arguments that choose the handles, then a count, room for that many, and a place for their number.
template <typename Handle, typename Query, typename... Arguments>
std::vector<Handle> QueryHandles(Query query, Arguments... arguments)
{
    cl_uint count = 0;
    if (query(arguments..., 0, nullptr, &count) != CL_SUCCESS || count == 0)
        return {};
    std::vector<Handle> handles(count);
    if (query(arguments..., count, handles.data(), nullptr) != CL_SUCCESS)
        return {};
    return handles;
}

bool HasDiscreteMemory(cl_device_id device)
{
    cl_bool isUnified = CL_FALSE;
    GetOpenCLDeviceInfo(device, CL_DEVICE_HOST_UNIFIED_MEMORY, isUnified);
    return !isUnified;
}

} // namespace

void ListCUDADevices()
{
    // The table is called with the signatures of the 8.0 interface. The older symbols that a lower version resolves
    // take 32-bit device addresses and other layouts of the copy and array descriptions, so they would misread every
    // call: a driver that cannot give the 8.0 ones has no devices for us. A passing failure must not cost a working
    // driver its devices.
    if (const CUresult result = CallWithSecondTry(LoadCUDADriver, 0U, kCUDAApiVersion); result != CUDA_SUCCESS) {
        ZV_TRACE("Zuraver", 6,
                 "No CUDA devices: the driver cannot be loaded with the entry points of API version "
                     << kCUDAApiVersion << " (" << GetCUDAResultName(result) << ")");
        return;
    }
    int count = 0;
    CUDA().cuDeviceGetCount(&count);
    uint32_t listed = 0;
    for (int ordinal = 0; ordinal < count; ++ordinal) {
        CUdevice device = 0;
        if (CUDA().cuDeviceGet(&device, ordinal) == CUDA_SUCCESS &&
            Append(Device::Create(listed, GetDeviceCount(), device)))
            ++listed;
    }
}

void ListOpenCLDevices()
{
    if (!IsOpenCLAvailable())
        return;
    const cl_device_type types =
        CL_DEVICE_TYPE_GPU | (GetDebugBool("ZV.SupportCPUDevices", false) ? CL_DEVICE_TYPE_CPU : 0);
    std::vector<cl_device_id> devices;
    for (cl_platform_id platform : QueryHandles<cl_platform_id>(CL().clGetPlatformIDs)) {
        const auto found = QueryHandles<cl_device_id>(CL().clGetDeviceIDs, platform, types);
        devices.insert(devices.end(), found.begin(), found.end());
    }
    std::stable_partition(devices.begin(), devices.end(), HasDiscreteMemory);

    uint32_t listed = 0;
    for (cl_device_id device : devices) {
        if (Append(Device::CreateOpenCL(listed, GetDeviceCount(), device)))
            ++listed;
    }
}

void ClearDeviceList()
{
    std::vector<DevicePtr> devices; // Destroyed after the lock has gone.
    const std::lock_guard lock(GetList().mMutex);
    devices.swap(GetList().mDevices);
}

std::vector<DevicePtr> GetDevices()
{
    const std::lock_guard lock(GetList().mMutex);
    return GetList().mDevices;
}

unsigned GetDeviceCount()
{
    const std::lock_guard lock(GetList().mMutex);
    return static_cast<unsigned>(GetList().mDevices.size());
}

DevicePtr GetDevice(unsigned listIndex)
{
    DeviceList& list = GetList();
    const std::lock_guard lock(list.mMutex);
    return listIndex < list.mDevices.size() ? list.mDevices[listIndex] : nullptr;
}

DevicePtr GetPrimaryDevice(DeviceFramework framework)
{
    for (const DevicePtr& device : GetDevices()) {
        if (device->GetFramework() == framework && device->IsInitialized())
            return device;
    }
    return {};
}

} // namespace ZV
