// Taking frames from the host's memory to a device, and back. FrameOperations.h gives the rules of all frame
// operations. Those here that return a frame return an empty one on failure.
#pragma once

#include "Zuraver/VideoFrame.h"

#include <moxmediatypes/RenderQuality.h>

namespace ZV {

/// The three stages below, then ConvertFrame to `format`. A frame that is on a device already comes back as it is,
/// whatever its format and whichever the device, though unmapped if it was mapped.
///
/// The host may change or reuse its frame as soon as the call returns, unless the result has a completion event: an
/// integrated device reads tightly packed rows in place, until that event. Releasing the frame is always safe.
ZV_API VideoFrameRef UploadFrameImmediate(const DevicePtr& device, const VideoFrameRef& source,
                                          moxmediatypes::PixelFormat format, moxmediatypes::RenderQuality quality,
                                          const ZUZ::ParamRect<CRect>& rect = {});

/// Makes the staging frame for `source`, which on an integrated device borrows the source's memory if it can, and is
/// otherwise mapped. A frame of the library is its own staging frame.
///
/// `rect` is the size at which the picture is wanted, or all zero. Where the source can be had at that size
/// (IsRectNative) the staging frame has it, and is progressive. Otherwise the rectangle only centres an unset origin.
ZV_API VideoFrameRef AllocateHostFrameForUpload(const DevicePtr& device, const VideoFrameRef& source,
                                                moxmediatypes::RenderQuality quality,
                                                const ZUZ::ParamRect<CRect>& rect = {});

/// Fills a staging frame on the calling thread, once the device is done with it, and leaves it unmapped. Does nothing
/// when the two share their memory. Of a RED frame it copies the payload. Every failure gives kResult_Failure.
ZV_API Result CopyToHostFrame(const VideoFrameRef& destination, const VideoFrameRef& source,
                              moxmediatypes::RenderQuality quality);

/// The picture of a staging frame, or of a frame of the host's own, on the device and in the same format. A frame that
/// is on a device already comes back as it is. One that was still mapped is unmapped.
///
/// The copy's event becomes the completion event of the staging frame and, unless `leaveEventUnset`, of the result.
/// Where the result borrows the memory of the host's frame (GetMemorySourceFrame) there is no copy, and no event.
ZV_API VideoFrameRef CopyToDevice(const DevicePtr& device, const VideoFrameRef& hostFrame, bool leaveEventUnset);

/// Makes of a frame in a GPU format the frame that the host asks for: fitted and centred in `bounds`, with its fields
/// swapped or deinterlaced, and converted. The source stays as it is, and is the result when there is nothing to do.
/// The fields of an interlaced source stay apart: they are fitted one by one, or deinterlaced first when the result is
/// progressive.
/// With `ignoreAlpha` the conversion is to the variant of `format` whose fourth channel is ignored, if it has one.
///
/// For a GPU format the result is a device frame. For any other it is a host frame whose pixels are on their way: wait
/// for its completion event, see that it has not failed, and map the frame.
///
/// Two shortages of memory throw ZUZ::NullInterfaceException instead of giving an empty frame: that of the copy in
/// which the fields are changed, and with `ignoreAlpha` that of any step before the conversion.
ZV_API VideoFrameRef ReadBackFrame(const VideoFrameRef& source, moxmediatypes::PixelFormat format,
                                   ZUZ::ParamRect<CRect> bounds, moxmediatypes::PixelAspectRatio aspect,
                                   moxmediatypes::FieldType fieldType, moxmediatypes::RenderQuality quality,
                                   bool ignoreAlpha);

} // namespace ZV
