// The handles under which plug-ins know frames. Everything here is safe from any thread.
#pragma once

#include <RN/IVideoFrame.h>
#include <RN/SDKTypes.h>

namespace IB {

/// The handle holds a reference to the frame until it is disposed of, and is never used again. Null for no frame.
[[nodiscard]] ZV_PLATFORM_API ZiroHand NewZiroFromVideoFrame(const RN::VideoFrameRef& frame);

/// Empty for a handle that is unknown, or has been disposed of.
ZV_PLATFORM_API RN::VideoFrameRef GetZiroHandFrameMapping(ZiroHand ziro);

ZV_PLATFORM_API void DisposeZiro(ZiroHand ziro);

} // namespace IB
