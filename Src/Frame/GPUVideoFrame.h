#pragma once

#include "Zuraver/VideoFrame.h"

namespace ZV {

/// Whether this is a frame of the library whose pixels lie in the host pool or are borrowed. The CPU may be the next to
/// use such memory, and the order of the queue does not hold it back; only the frame's completion event does.
bool IsInHostMemory(const VideoFrameRef& frame);

/// Whether the CPU can read the pixels where IB::IVideoFrameMemoryAccess says they are. A frame of the library is read
/// there only when it is an OpenCL frame that is mapped, or a CUDA frame in host memory: on a device with unified
/// memory the others answer that interface too, with a cl_mem or a device address. True for a frame that is not the
/// library's.
bool IsReadableOnHost(const VideoFrameRef& frame);

} // namespace ZV
