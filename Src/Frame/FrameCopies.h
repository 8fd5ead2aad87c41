#pragma once

#include "Frame/FrameAccess.h"

namespace ZV {

/// Empty on failure.
VideoFrameRef ConvertToNewFrame(const VideoFrameRef& frame, PixelFormat format, RenderQuality quality);

/// A new frame of that size and aspect ratio, which shows the whole source as large as it fits, centred on transparent
/// black. Empty on failure.
VideoFrameRef FitFrame(const VideoFrameRef& source, const CRect& bounds, moxmediatypes::PixelAspectRatio aspect,
                       RenderQuality quality);

} // namespace ZV
