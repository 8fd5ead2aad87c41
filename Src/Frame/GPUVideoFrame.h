#pragma once

#include "Zuraver/VideoFrame.h"

namespace ZV {

/// Whether this is a frame of the library whose pixels lie in the host pool or are borrowed. The CPU may be the next to
/// use such memory, and the order of the queue does not hold it back; only the frame's completion event does.
bool IsInHostMemory(const VideoFrameRef& frame);

} // namespace ZV
