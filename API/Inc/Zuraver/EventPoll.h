// Callbacks that run once an event has completed, without blocking anybody.
#pragma once

#include "Zuraver/Types.h"

#include <boost/function.hpp>

namespace ZV {

/// Runs `callback` once, after the work of `event` has completed or failed, on the device's executor and under its
/// exclusive access. An empty event stands for all work enqueued on the device before the call. On a device that never
/// had a context or has been terminated, the callback is dropped. Safe from any thread.
ZV_API void AddEventPoll(const DevicePtr& device, const EventPtr& event, const boost::function<void()>& callback);

/// Runs the callbacks that are due, in the order of their addition. One that throws ends the pass, and those due after
/// it are dropped. Called from a callback it does nothing. The caller holds the exclusive access.
ZV_API void ServiceEventPoll(const DevicePtr& device);

/// Drops the device's pending callbacks without running them.
ZV_API void TerminateEventPoll(const DevicePtr& device);

} // namespace ZV
