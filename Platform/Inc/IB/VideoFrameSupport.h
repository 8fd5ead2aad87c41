#pragma once

#include <QX/PixelFormat.h>
#include <RN/IVideoFrame.h>

namespace IB {

/// Counted and thread-safe; a Shutdown too many does nothing. Frames stay valid whatever the count.
ZV_PLATFORM_API void Initialize();
ZV_PLATFORM_API void Shutdown();
ZV_PLATFORM_API bool IsInitialized();

/// Whether the whole of a picture with these bounds can be had at the size of `rect`, which must share their top left
/// corner. That is so for the bounds themselves and, in the host's formats, which the CPU renderer resamples, for
/// exactly a half, a quarter or an eighth of both sides, and for one field of planar 4:2:0: half the height alone.
ZV_PLATFORM_API bool IsRectNativeToFrame(const CRect& rect, const CRect& bounds, moxmediatypes::PixelFormat format);

/// QX_PixelFormat_Unsupported for raw and compressed data, and for a format whose properties do not tell the whole
/// story: of those that are not the host's own, only NV12 and float BGRA have a code.
ZV_PLATFORM_API QX_PixelFormat BEPixelFormatToQXPixelFormat(moxmediatypes::PixelFormat format);

} // namespace IB
