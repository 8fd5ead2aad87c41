/*
 * Makes an interlaced frame progressive in place, and weaves two frames into the alternating rows
 * of a third. The weaving takes the even rows from one input and the odd rows from the other, as
 * two strided queue copies under a single FrameWork. In both functions the field type changes
 * last, after the pixel work has reported success.
 */
#include "Device/DeviceContext.h"
#include "Frame/FrameAccess.h"
#include "Zuraver/Deinterlace.h"
#include "Zuraver/FrameOperations.h"

#include <moxmediatypes/PixelFormatSize.h>

namespace ZV {
namespace {

ByteRows FieldOf(const FramePixels& pixels, int firstRow)
{
    const auto rowBytes = static_cast<size_t>(pixels.mRowBytes);
    return {pixels.mBuffer, firstRow * rowBytes, 2 * rowBytes};
}

Result CopyField(const Device& device, const FramePixels& from, const FramePixels& to, int firstRow)
{
    const int rows = (to.mHeight - firstRow + 1) / 2;
    // A destination of one row has no odd field, since (1 - 1 + 1) / 2 = 0. If an input shares the
    // destination's buffer, its rows are already in place, so weaving into one of the inputs
    // copies just the other field.
    if (rows == 0 || from.mBuffer == to.mBuffer)
        return kResult_Success;
    return GetDriverQueue(device).CopyRows(FieldOf(from, firstRow), FieldOf(to, firstRow),
                                           PixelFormatSize(to.mFormat, to.mWidth, 1), rows);
}

} // namespace

Result DeinterlaceFrame(const VideoFrameRef& frame, QX_DeinterlaceField fieldToKeep)
{
    if (!IsInterlaced(frame->GetFieldType()))
        return kResult_Success;
    const auto pixels = FramePixels::InRows(frame);
    const DevicePtr device = GetFrameDevice(frame);
    const FrameWork work(device, {pixels}, pixels);
    if (!work.MayStart())
        return kResult_Failure;
    if (const Result failure = Deinterlace(device, pixels.mBuffer, pixels.mRowBytes, pixels.mFormat, pixels.mWidth,
                                           pixels.mHeight, fieldToKeep))
        return failure;
    // A failure above leaves the frame marked as interlaced, so that a later call tries again
    // instead of returning early.
    frame->SetFieldType(moxmediatypes::kFieldType_Progressive);
    return kResult_Success;
}

Result InterlaceFrames(const VideoFrameRef& evenRows, const VideoFrameRef& oddRows, const VideoFrameRef& destination,
                       FieldType fieldType)
{
    const auto even = FramePixels::InRows(evenRows);
    const auto odd = FramePixels::InRows(oddRows);
    const auto to = FramePixels::InRows(destination);
    const DevicePtr device = GetFrameDevice(destination);
    if (!even.CanFill(to) || !odd.CanFill(to))
        return kResult_Failure;
    if (!to.mFormat.IsConcrete())
        return kResult_Unsupported;

    const FrameWork work(device, {even, odd}, to);
    if (!work.MayStart())
        return kResult_Failure;
    if (const Result failure = CopyField(*device, even, to, 0))
        return failure;
    if (const Result failure = CopyField(*device, odd, to, 1))
        return failure;
    // An unspecified type leaves the destination with the one it already has.
    if (fieldType != moxmediatypes::kFieldType_Unspecified)
        destination->SetFieldType(fieldType);
    return kResult_Success;
}

} // namespace ZV
