#pragma once

#include "Zuraver/Types.h"

namespace ZV {

/// A device's in-order queue. The caller of every member holds the device's exclusive access.
///
/// Where a member takes `event`, it may be null. Otherwise it receives an event that completes with the operation, or,
/// when the operation was refused, with the work enqueued before it.
class ZV_API CommandQueue
{
public:
    virtual ~CommandQueue() = default;

    /// The CUstream or cl_command_queue, for callers that enqueue native commands.
    virtual void* GetHandle() = 0;

    /// An event that completes with everything enqueued so far. Never empty.
    virtual EventPtr EnqueueMarker() = 0;

    /// Takes over the caller's reference to a cl_event. Empty on CUDA, whose events cannot be wrapped.
    virtual EventPtr WrapEvent(void* nativeEvent) = 0;

    /// Work enqueued from now on starts only after `event`, which belongs to the same device. An empty event holds
    /// nothing up, and neither does one without a handle, such as a FutureEvent whose work has not been enqueued.
    virtual void WaitForEvent(const EventPtr& event) = 0;

    /// Empty on CUDA and OpenCL, where arguments are set on the kernel itself.
    virtual boost::shared_ptr<void> CreateArgumentEncoder(void* kernel, uint32_t scalarBytes) = 0;

    /// Launches a CUfunction or cl_kernel whose arguments have been set, as gridX by gridY work-groups of blockX by
    /// blockY work items. On OpenCL a block of 1 by 1 leaves the work-group size to the runtime.
    virtual Result LaunchKernel2D(void* kernel, uint32_t gridX, uint32_t gridY, uint32_t blockX, uint32_t blockY,
                                  EventPtr* event) = 0;

    /// Submits the enqueued work to the device.
    virtual void Flush() = 0;

    /// The host side of both copies is a handle from the device's host memory manager: on OpenCL an unmapped buffer
    /// object, never a plain address. It must stay untouched until the copy has completed.
    /// `reserved` has no effect.
    virtual Result CopyHostToDevice(const void* source, void* destination, size_t bytes, EventPtr* event,
                                    bool reserved) = 0;

    /// With an event and without `sameQueue`, the copy starts after the work enqueued so far but does not hold up later
    /// work; only the event tells when it has ended.
    virtual Result CopyDeviceToHost(const void* source, void* destination, size_t bytes, EventPtr* event,
                                    bool sameQueue) = 0;

    /// Always kResult_Unsupported.
    virtual Result UnsupportedOperation() = 0;
};

} // namespace ZV
