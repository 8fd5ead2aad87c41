/*
 * Blocks a device's queue, through a simulator setting for CUDA and through an unfinished user
 * event for OpenCL. Release undoes whichever was used.
 */
#include "QueueHold.h"

#include "Drivers/LibraryNames.h"
#include "Drivers/OpenCL.h"

#include <Simulation/Simulation.h>
#include <Zuraver/CommandQueue.h>
#include <moxcore/DynamicLibrary.h>

#include <utility>

namespace ZV::Testing {

using moxcore::utility::DynamicLibrary;

QueueHold::QueueHold(const Device& device)
{
    if (device.GetFramework() == kDeviceFramework_CUDA) {
        Simulation::Set("CUDA_HOLD", 1);
        return;
    }
    IsOpenCLAvailable();
    const auto create = DynamicLibrary(kOpenCLLibraryName).Find<decltype(&clCreateUserEvent)>("clCreateUserEvent");
    cl_event event = create(static_cast<cl_context>(device.GetContextHandle()), nullptr);
    // Commands enqueued after this one wait until the event is complete.
    CL().clEnqueueWaitForEvents(static_cast<cl_command_queue>(device.GetCommandQueue()->GetHandle()), 1, &event);
    mUserEvent = event;
}

void QueueHold::Release()
{
    // Only the first call does anything, so the destructor may follow an explicit release.
    if (!std::exchange(mIsHeld, false))
        return;
    const auto event = static_cast<cl_event>(mUserEvent);
    // Without an event, the hold was made by the setting.
    if (!event) {
        Simulation::Set("CUDA_HOLD", 0);
        return;
    }
    DynamicLibrary(kOpenCLLibraryName)
        .Find<decltype(&clSetUserEventStatus)>("clSetUserEventStatus")(event, CL_COMPLETE);
    CL().clReleaseEvent(event);
}

} // namespace ZV::Testing
