/*
 * Copies frames between pixel formats and sizes by combining two GPU steps: ConvertFrame changes
 * the format, and Draw scales through Motion between regions that share one format. CopyFrame
 * chains the steps through temporary frames when format and size both differ. FitFrame finds one
 * scale for both axes, then draws a progressive picture in one pass and an interlaced one field by
 * field. Draw and CopyRows first set up a FrameWork and go on only if it may start. A failure ends
 * the chain at once, so a destination may by then be partly written.
 */
#include "Frame/FrameCopies.h"

#include "Device/DeviceContext.h"
#include "Zuraver/FrameOperations.h"
#include "Zuraver/Motion.h"

#include <moxmediatypes/PixelFormatSize.h>

#include <algorithm>

namespace ZV {
namespace {

using moxmediatypes::PixelAspectRatio;

/// A part of a frame, and the shape that its pixels are taken to have.
struct Region
{
    FramePixels mPixels;
    CRect mRect;
    PixelAspectRatio mAspect{};
};

Region WholeOf(const VideoFrameRef& frame, PixelAspectRatio aspect = {})
{
    const auto pixels = FramePixels::InRows(frame);
    return {pixels, {0, 0, pixels.mWidth, pixels.mHeight}, aspect};
}

// The edges are sorted first, so a mirrored rectangle passes as long as it stays within the frame.
// At a width of 1920, the edges 1920 and 0 are accepted in either order, while -1 or 1921 is
// refused.
bool IsInsideFrame(const Region& region)
{
    const auto [left, right] = std::minmax(region.mRect.mLeft, region.mRect.mRight);
    const auto [top, bottom] = std::minmax(region.mRect.mTop, region.mRect.mBottom);
    return left >= 0 && top >= 0 && right <= region.mPixels.mWidth && bottom <= region.mPixels.mHeight;
}

/// A point of a region, in fractions of its width and height.
struct Point
{
    // The default is the centre, which DrawCentred relies on when it passes {} for both points.
    float mX = 0.5f;
    float mY = 0.5f;
};

/// Scales one region about its anchor, which lands on the position in the other.
Result Draw(const Region& from, Point anchor, const Region& to, Point position, float scaleX, float scaleY,
            RenderQuality quality)
{
    const DevicePtr device = GetFrameDevice(from.mPixels.mFrame);
    // Motion is given a single pixel format for both sides, so a mismatch has to be refused here.
    // The rectangles are checked too, because CopyFrameRect passes on whatever its caller
    // supplies.
    if (from.mPixels.mFormat != to.mPixels.mFormat || !IsInsideFrame(from) || !IsInsideFrame(to))
        return kResult_Failure;
    const FrameWork work(device, {from.mPixels}, to.mPixels);
    if (!work.MayStart())
        return kResult_Failure;

    return Motion(device, from.mPixels.mBuffer, from.mPixels.mRowBytes, from.mRect.mLeft, from.mRect.mTop,
                  from.mRect.Width(), from.mRect.Height(), from.mAspect.Numerator(), from.mAspect.Denominator(),
                  to.mPixels.mBuffer, to.mPixels.mRowBytes, to.mRect.mLeft, to.mRect.mTop, to.mRect.Width(),
                  to.mRect.Height(), to.mAspect.Numerator(), to.mAspect.Denominator(), to.mPixels.mFormat, position.mX,
                  position.mY, anchor.mX, anchor.mY, scaleX, scaleY, /*rotationDegrees*/ 0.0f,
                  /*opacity*/ 1.0f, QX_BlendMode_Normal, /*compositeOver*/ false, /*linearComposite*/ false, quality);
}

/// Scales one region about its centre onto the centre of the other.
Result DrawCentred(const Region& from, const Region& to, float scaleX, float scaleY, RenderQuality quality)
{
    return Draw(from, {}, to, {}, scaleX, scaleY, quality);
}

Result Stretch(const Region& from, const Region& to, RenderQuality quality)
{
    // Each axis has its own factor, so the picture may change shape: 1920x1080 into 960x1080 gives
    // 0.5 and 1.0. A source side of zero or negative length gives 0 instead of a division by zero.
    const auto scale = [](int fromLength, int toLength) {
        return fromLength > 0 ? static_cast<float>(toLength) / static_cast<float>(fromLength) : 0.0f;
    };
    return DrawCentred(from, to, scale(from.mRect.Width(), to.mRect.Width()),
                       scale(from.mRect.Height(), to.mRect.Height()), quality);
}

/// The GPU format that spares the most conversions.
PixelFormat ChooseScalingFormat(PixelFormat source, PixelFormat destination)
{
    // A hub destination goes first, because CopyFrame can then scale straight into it and needs no
    // conversion afterwards. A hub source saves the conversion before the scaling. With neither,
    // even when both formats are equal, CopyFrame converts to float BGRA, scales, and converts
    // again.
    if (IsHubFormat(destination))
        return destination;
    return IsHubFormat(source) ? source : kPixelFormat_GPU_BGRA_4444_32f;
}

/// The rows of the field that begins at row 0 or 1 of a frame with this many.
int FieldRows(int frameRows, int firstRow)
{
    // Rounds up for the field at row 0, which owns the extra row of an odd height: 5 rows split
    // into (5 - 0 + 1) / 2 = 3 and (5 - 1 + 1) / 2 = 2. One row splits into 1 and 0, so FitFrame
    // tests the count before it draws a field.
    return (frameRows - firstRow + 1) / 2;
}

ByteRows RowsOf(const FramePixels& pixels)
{
    return {pixels.mBuffer, 0, static_cast<size_t>(pixels.mRowBytes)};
}

// Doubling the stride steps over the other field. With rows of 7680 bytes, the field at row 1
// starts at byte 7680 and advances by 15360.
ByteRows FieldOf(const FramePixels& pixels, int firstRow)
{
    const auto rowBytes = static_cast<size_t>(pixels.mRowBytes);
    return {pixels.mBuffer, firstRow * rowBytes, 2 * rowBytes};
}

Result CopyRows(const FramePixels& from, const ByteRows& fromRows, const FramePixels& to, const ByteRows& toRows,
                int rows)
{
    const DevicePtr device = GetFrameDevice(to.mFrame);
    const FrameWork work(device, {from}, to);
    if (!work.MayStart())
        return kResult_Failure;
    // The row length comes from the format and width of the destination alone and leaves out any
    // padding. Both sides must therefore agree in format and width, which FitField ensures by
    // creating its field frames like the frames they are copied from or to.
    return GetDriverQueue(*device).CopyRows(fromRows, toRows, PixelFormatSize(to.mFormat, to.mWidth, 1),
                                            static_cast<size_t>(rows));
}

/// Draws one field of the source, scaled about the frame's centre, into the same field of the destination. That centre
/// is not the field's own, since the rows of a field lie half way between those of the other.
Result FitField(const Region& from, const Region& to, int firstRow, float scale, bool leavesBars, RenderQuality quality)
{
    const FramePixels& source = from.mPixels;
    const FramePixels& destination = to.mPixels;
    // Each field is packed into a frame of its own, so that the scaling cannot blend in rows of
    // the other field.
    VideoFrameRef fromFrame;
    VideoFrameRef toFrame;
    if (const Result failure = CreateFrameLike(fromFrame, source.mFrame, source.mFormat,
                                               {0, 0, source.mWidth, FieldRows(source.mHeight, firstRow)}))
        return failure;
    if (const Result failure = CreateFrameLike(toFrame, destination.mFrame, destination.mFormat,
                                               {0, 0, destination.mWidth, FieldRows(destination.mHeight, firstRow)}))
        return failure;
    const Region fromField = WholeOf(fromFrame, from.mAspect);
    const Region toField = WholeOf(toFrame, to.mAspect);
    if (const Result failure = CopyRows(source, FieldOf(source, firstRow), fromField.mPixels, RowsOf(fromField.mPixels),
                                        fromField.mPixels.mHeight))
        return failure;
    // The clear must come before the drawing. The whole field frame, bars included, is later
    // copied over the destination's rows, so whatever the new memory held would otherwise show
    // beside the picture.
    if (leavesBars) {
        if (const Result failure = Require<RN::IVideoFrameClearable>(toFrame)->ClearToTransparentBlack())
            return failure;
    }

    // A line y rows below the top of the frame lies (y - firstRow + 0.5) / 2 rows below the top of the field.
    const auto centreOf = [&](const Region& field, int frameRows) {
        // For 1080 rows the centre lies at 540.5 / 1080 = 0.5005 of the field at row 0, and at
        // 539.5 / 1080 = 0.4995 of the field at row 1. Using 0.5 for both would shift the fields
        // against each other once they are scaled. Source and destination need separate values,
        // because their row counts differ.
        return Point{0.5f, (0.5f * static_cast<float>(frameRows) - static_cast<float>(firstRow) + 0.5f) /
                               (2.0f * static_cast<float>(field.mPixels.mHeight))};
    };
    // The scale of the whole frame serves for a field as well, since source and destination both
    // give up every other row.
    if (const Result failure = Draw(fromField, centreOf(fromField, source.mHeight), toField,
                                    centreOf(toField, destination.mHeight), scale, scale, quality))
        return failure;
    return CopyRows(toField.mPixels, RowsOf(toField.mPixels), destination, FieldOf(destination, firstRow),
                    toField.mPixels.mHeight);
}

} // namespace

Result CopyFrame(const VideoFrameRef& source, const VideoFrameRef& destination, RenderQuality quality)
{
    if (source->GetBounds() == destination->GetBounds())
        return ConvertFrame(source, destination, quality);

    const PixelFormat format = ChooseScalingFormat(source->GetPixelFormat(), destination->GetPixelFormat());
    VideoFrameRef from = source;
    if (source->GetPixelFormat() != format) {
        // The temporary frame keeps the source's bounds, because ConvertFrame changes the format
        // and leaves the scaling to Stretch.
        if (const Result failure = CreateFrameLike(from, source, format, source->GetBounds()))
            return failure;
        if (const Result failure = ConvertFrame(source, from, quality))
            return failure;
    }
    if (destination->GetPixelFormat() == format)
        return Stretch(WholeOf(from), WholeOf(destination), quality);

    VideoFrameRef scaled;
    // This one already has the destination's bounds, so that the last conversion runs between
    // frames of equal size.
    if (const Result failure = CreateFrameLike(scaled, source, format, destination->GetBounds()))
        return failure;
    if (const Result failure = Stretch(WholeOf(from), WholeOf(scaled), quality))
        return failure;
    return ConvertFrame(scaled, destination, quality);
}

Result CopyFrameRect(const VideoFrameRef& source, CRect sourceRect, const VideoFrameRef& destination,
                     CRect destinationRect, RenderQuality quality)
{
    // Nothing is converted on this path. Draw fails if the two formats differ or if a rectangle
    // leaves its frame.
    return Stretch({FramePixels::InRows(source), sourceRect}, {FramePixels::InRows(destination), destinationRect},
                   quality);
}

VideoFrameRef ConvertToNewFrame(const VideoFrameRef& frame, PixelFormat format, RenderQuality quality)
{
    VideoFrameRef converted;
    if (Failed(CreateFrameLike(converted, frame, format, frame->GetBounds())))
        return {};
    return Failed(ConvertFrame(frame, converted, quality)) ? nullptr : converted;
}

VideoFrameRef FitFrame(const VideoFrameRef& source, const CRect& bounds, PixelAspectRatio aspect, RenderQuality quality)
{
    VideoFrameRef fitted;
    // The result keeps the source's pixel format, which Draw and the row copies of FitField depend
    // on.
    if (Failed(CreateFrameLike(fitted, source, source->GetPixelFormat(), bounds)))
        return {};
    fitted->SetPixelAspectRatio(aspect);
    const Region from = WholeOf(source, source->GetPixelAspectRatio());
    const Region to = WholeOf(fitted, aspect);

    // Widths are measured in source pixels.
    const auto toFloat = [](PixelAspectRatio ratio) { return static_cast<float>(static_cast<double>(ratio)); };
    // A source of 1440x1080 with 4:3 pixels, fitted into 1280x720 square ones, has 1280 / (4/3) =
    // 960 source pixels of width available. Both quotients below are then about 0.667, and the
    // picture fills the frame.
    const float availableWidth = static_cast<float>(bounds.Width()) * (toFloat(aspect) / toFloat(from.mAspect));
    const auto availableHeight = static_cast<float>(bounds.Height());
    const auto width = static_cast<float>(from.mRect.Width());
    const auto height = static_cast<float>(from.mRect.Height());
    // The smaller quotient wins, so that neither side is cut off. A square-pixel source of
    // 1000x1000 in 1920x1080 gets min(1.92, 1.08) = 1.08 and covers 1080 of the 1920 columns,
    // which leaves bars.
    const float scale = std::min(availableWidth / width, availableHeight / height);
    const bool leavesBars = width * scale < availableWidth || height * scale < availableHeight;

    // The two fields of a frame are two pictures, and mixing their rows would mix their moments.
    if (IsInterlaced(source->GetFieldType()) && from.mRect.Height() >= 2) {
        for (const int firstRow : {0, 1}) {
            if (FieldRows(to.mRect.Height(), firstRow) > 0 &&
                Failed(FitField(from, to, firstRow, scale, leavesBars, quality)))
                return {};
        }
        return fitted;
    }
    // This clear serves the progressive path. FitField has to clear its own field frames, because
    // copying them replaces the rows of the fitted frame.
    if (leavesBars && Failed(Require<RN::IVideoFrameClearable>(fitted)->ClearToTransparentBlack()))
        return {};
    return Failed(DrawCentred(from, to, scale, scale, quality)) ? nullptr : fitted;
}

} // namespace ZV
