// The frames that hold decoded pictures. Whoever writes to one holds the exclusive access of its CUDA device.
#pragma once

#include "Support/PixelFormats.h"
#include "Zuraver/VideoFrame.h"

namespace ZV {

PixelFormat SelectNV12Format(bool isVideoRange, bool is709, bool isInterlaced);

/// The bytes to allocate, which would hold rows of whole 32-bit words.
uint64_t GetNV12FrameSize(int64_t width, int64_t height);

/// Copies a mapped surface of the frame's size, whose pitch is a whole number of words.
Result CopyNV12(Device& device, const void* surface, uint32_t pitch, const VideoFrameRef& frame);

Result FillNV12WithRed(Device& device, const VideoFrameRef& frame);

} // namespace ZV
