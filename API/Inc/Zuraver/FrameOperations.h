// Operations on frames that lie on a device. FrameTransfer.h takes frames there and back.
//
// The rules of all frame operations:
// - The caller holds the device's exclusive access. An operation returns once its work is enqueued.
// - An empty reference, or a frame without an interface that the operation needs, throws ZUZ::NullInterfaceException.
//   All need IGPUVideoFrameMemoryAccess, and all but ConvertFrame and CopyFrame IB::IVideoFrame2DPixelMemoryAccess.
// - kResult_Failure answers frames that are on different devices, mapped, too small for the work or short of data, and
//   different formats where the operation does not convert. No frame has then been written to, nor after an exception.
// - Unless an operation says otherwise, it takes the formats of the buffer operations (Zuraver.h).
// - A device frame whose completion event has failed is taken as it is, so that the red of a failed decode can be
//   shown. A source in host memory with such an event is refused.
// - The work starts after each frame's completion event. A frame that is still being decoded is waited for, and so that
//   the decoder can finish, other threads may use the device meanwhile. A caller that cannot allow that waits for the
//   event before it takes the device. A picture that has not come after five seconds gives kResult_Failure.
// - A frame in host memory, which the kernels of an integrated device use in place, gets a completion event that ends
//   with the work. Other frames keep theirs.
#pragma once

#include "Zuraver/VideoFrame.h"

#include <QX/Types.h>
#include <moxmediatypes/RenderQuality.h>

namespace ZV {

/// Converts the source into the start of a destination that is at least as large, and turns the picture over where the
/// rows of the two formats run opposite ways. Takes the pairs of formats that PixelFormatConvert takes. A RED source
/// loses its Guid, and with it its place in the frame cache.
ZV_API Result ConvertFrame(const VideoFrameRef& source, const VideoFrameRef& destination,
                           moxmediatypes::RenderQuality quality);

/// ConvertFrame for frames with equal bounds. Otherwise the source is stretched to fill the destination, and each of
/// the two may have any format that converts to or from a GPU format. Enlarging below kRenderQuality_High makes the
/// border translucent, as Motion does, and so darkens it in a format without alpha.
ZV_API Result CopyFrame(const VideoFrameRef& source, const VideoFrameRef& destination,
                        moxmediatypes::RenderQuality quality);

/// Stretches one rectangle onto the other, as Motion does. A rectangle that leaves its frame gives kResult_Failure.
ZV_API Result CopyFrameRect(const VideoFrameRef& source, ZUZ::ParamRect<CRect> sourceRect,
                            const VideoFrameRef& destination, ZUZ::ParamRect<CRect> destinationRect,
                            moxmediatypes::RenderQuality quality);

/// Fills the destination with `upper` blended onto `lower` in linear light. It may be one of the two.
ZV_API Result Composite(const VideoFrameRef& upper, const VideoFrameRef& lower, const VideoFrameRef& destination,
                        float opacity, QX_BlendMode blendMode);

/// Divides the colours by their alpha, in place, after taking out the matte that they were multiplied over. The matte
/// has red in its lowest byte, then green and blue.
ZV_API Result UnpremultiplyFrame(const VideoFrameRef& frame, ZUZ::ParamColor<uint32_t> matte);

/// Rebuilds the other field in place, and on success marks the frame progressive. Leaves a progressive frame alone.
ZV_API Result DeinterlaceFrame(const VideoFrameRef& frame, QX_DeinterlaceField fieldToKeep);

/// Weaves rows 0, 2, 4, ... of one frame and rows 1, 3, 5, ... of another into the destination, which may be one of the
/// two. On success it gets `fieldType`, unless that is kFieldType_Unspecified. Takes any format of one plane.
ZV_API Result InterlaceFrames(const VideoFrameRef& evenRows, const VideoFrameRef& oddRows,
                              const VideoFrameRef& destination, moxmediatypes::FieldType fieldType);

} // namespace ZV
