/*
 * Allocates, fills and reads device memory through direct CUDA or OpenCL calls, whichever
 * framework the device reports. Allocations and copies first go through UsesCUDA, which makes sure
 * that the driver's entry points are loaded, and then pass the driver's result to Require, which
 * turns a failure into an exception. Copies use the device's own queue and block until the data
 * has moved.
 */
#include "DeviceBuffer.h"

#include "Drivers/CUDA.h"
#include "Drivers/OpenCL.h"

#include <Zuraver/CommandQueue.h>

#include <stdexcept>

namespace ZV::Testing {
namespace {

/// The library's tables of entry points are private to it, so tests fill their own.
bool UsesCUDA(const Device& device)
{
    const bool isCUDA = device.GetFramework() == kDeviceFramework_CUDA;
    // A cuMemAlloc that is already set skips the load, so the CUDA table is filled once.
    if (isCUDA ? !CUDA().cuMemAlloc && LoadCUDADriver(0, kCUDAApiVersion) != CUDA_SUCCESS : !IsOpenCLAvailable())
        throw std::runtime_error("The driver cannot be loaded.");
    return isCUDA;
}

void Require(int result)
{
    // CUDA_SUCCESS and CL_SUCCESS are both 0, so one test on an int serves either driver.
    if (result != 0)
        throw std::runtime_error("A test's own driver call failed with " + std::to_string(result));
}

template <typename Queue>
Queue NativeQueue(const Device& device)
{
    return static_cast<Queue>(device.GetCommandQueue()->GetHandle());
}

DriverHandle<void*> CreateBuffer(const Device& device, size_t bytes)
{
    if (UsesCUDA(device)) {
        CUdeviceptr address = 0;
        Require(CUDA().cuMemAlloc(&address, bytes));
        // The context is captured by value and made current for the free, which may run on a
        // thread where it is not. DeviceBuffer declares mDevice before mBuffer, so the memory goes
        // first, while the device is still referenced.
        return Own(ToPointer(address), [context = static_cast<CUcontext>(device.GetContextHandle())](void* memory) {
            const CUDAContextScope scope(context);
            CUDA().cuMemFree(ToDeviceAddress(memory));
        });
    }
    cl_int result = CL_SUCCESS;
    cl_mem buffer = CL().clCreateBuffer(static_cast<cl_context>(device.GetContextHandle()), CL_MEM_READ_WRITE, bytes,
                                        nullptr, &result);
    Require(result);
    return Own(buffer, CL().clReleaseMemObject);
}

} // namespace

void WriteDeviceMemory(const Device& device, void* buffer, const void* data, size_t bytes)
{
    if (UsesCUDA(device)) {
        Require(CUDA().cuMemcpyHtoDAsync(ToDeviceAddress(buffer), data, bytes, NativeQueue<CUstream>(device)));
        // The copy is asynchronous, so `data` has to outlive this wait. The constructor below
        // relies on that when it passes a temporary vector.
        Require(CUDA().cuStreamSynchronize(NativeQueue<CUstream>(device)));
    } else {
        Require(CL().clEnqueueWriteBuffer(NativeQueue<cl_command_queue>(device), ToMemObject(buffer), CL_TRUE, 0, bytes,
                                          data, 0, nullptr, nullptr));
    }
}

void ReadDeviceMemory(const Device& device, const void* buffer, void* data, size_t bytes)
{
    if (UsesCUDA(device)) {
        Require(CUDA().cuMemcpyDtoHAsync(data, ToDeviceAddress(buffer), bytes, NativeQueue<CUstream>(device)));
        Require(CUDA().cuStreamSynchronize(NativeQueue<CUstream>(device)));
    } else {
        Require(CL().clEnqueueReadBuffer(NativeQueue<cl_command_queue>(device), ToMemObject(buffer), CL_TRUE, 0, bytes,
                                         data, 0, nullptr, nullptr));
    }
}

DeviceBuffer::DeviceBuffer(DevicePtr device, size_t bytes)
    : mDevice(std::move(device)), mBytes(bytes), mBuffer(CreateBuffer(*mDevice, bytes))
{
    WriteDeviceMemory(*mDevice, Get(), std::vector<uint8_t>(bytes, kUntouched).data(), bytes);
}

} // namespace ZV::Testing
