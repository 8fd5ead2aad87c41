// What the frame operations know of camera raw data. Its headers come from outside, and are believed only when checked.
#pragma once

#include "Frame/FrameAccess.h"

#include <optional>

namespace ZV {

struct ByteRange
{
    uint64_t mOffset = 0;
    uint64_t mSize = 0;
};

/// The part of a frame's data that goes to the device: the payload of a RED frame, all of another frame with a private
/// format, and otherwise a size of 0, which stands for the picture. None when a RED record does not fit its frame.
std::optional<ByteRange> GetUploadRange(const VideoFrameRef& frame);

/// The block that the converter reads a raw frame's header from. Empty when there is none, or no memory for it.
RecycledMemoryPtr FindRawBlock(const VideoFrameRef& frame);

/// Whether the samples or the payload that `block` describes lie within the frame's data. True for other formats.
bool HoldsRawData(const FramePixels& pixels, const RecycledMemoryPtr& block);

} // namespace ZV
