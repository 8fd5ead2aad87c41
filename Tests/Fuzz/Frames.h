// Frames for the fuzzers. Each has exactly the bytes that it says, so that any access beyond them is seen.
#pragma once

#include "Harness.h"

#include <IB/HostVideoFrame.h>

#include <functional>
#include <span>

namespace ZV::Fuzzing {

/// A frame of the host's own, whose `size` bytes begin with as much of `start` as fits. Empty when there can be no such
/// frame, or it is beyond the budget.
VideoFrameRef MakeHostFrame(moxmediatypes::PixelFormat format, int width, int height, std::span<const uint8_t> start,
                            uint64_t size, IB::HostFrameOptions options = {});

/// Runs an operation that writes to a device frame, and expects the frame to stay as it was unless that succeeds. The
/// caller holds the exclusive access.
void ExpectNoWriteOnRefusal(const VideoFrameRef& destination, const std::function<Result()>& operation);

/// Takes a raw frame of the host's to the device and converts it, or else converts a device frame that has its
/// header and about `deviceBytes` of data. The caller holds the exclusive access.
void Develop(const DevicePtr& device, const VideoFrameRef& raw, uint64_t deviceBytes, Input& input);

} // namespace ZV::Fuzzing
