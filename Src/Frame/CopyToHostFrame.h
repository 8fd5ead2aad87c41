#pragma once

#include "Frame/FrameAccess.h"

namespace ZV {

/// Whether the CPU halves the picture the quick way, which takes one field of each plane and keeps the format.
bool ReducesByField(const VideoFrameRef& source, RenderQuality quality);

} // namespace ZV
