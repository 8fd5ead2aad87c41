/*
 * Resamples a picture into another one that may differ in size and sample layout but not in the
 * meaning of its colours. QX_ScaleConvert attaches one picture to each of the caller's buffers,
 * and ScaleConvert then copies the planes, refuses the pair or calls Resample. Resample handles
 * the alpha first, because the colour channels may have to be divided by the resampled alpha. A
 * channel travels as rows of floats: read, filtered across, filtered down and written.
 */
#include "Filter.h"
#include "Picture.h"

#include <algorithm>
#include <functional>
#include <new>

using namespace moxmediatypes;

namespace QX {
namespace {

/// Below this alpha a pixel has no colour worth recovering.
constexpr float kTransparent = 8e-6F;

/// The values of one channel.
class Values
{
public:
    Values(size_t width, size_t height, float value = 0) : mWidth(width), mValues(width * height, value) {}

    std::span<float> Row(size_t y) { return std::span(mValues).subspan(y * mWidth, mWidth); }

    // Undoes the weighting of ResampleChannel: a value of 0.25 under an alpha of 0.5 becomes 0.5
    // again. Both grids have to match, as values are paired by position. Where alpha is almost 0
    // the result is 0, which also avoids a division by zero.
    void Unpremultiply(const Values& alpha)
    {
        std::ranges::transform(mValues, alpha.mValues, mValues.begin(),
                               [](float value, float weight) { return weight > kTransparent ? value / weight : 0; });
    }

    void WriteTo(const Channel& channel)
    {
        for (int32_t y = 0; y < channel.mRows.mCount; ++y)
            channel.WriteRow(y, Row(y));
    }

private:
    size_t mWidth;
    std::vector<float> mValues;
};

// The alpha types may differ only if the source has no fourth channel. Resample then fills in an
// alpha of 1, with which straight and premultiplied colours are the same numbers.
bool HaveSameColour(PixelFormat source, PixelFormat destination)
{
    return source.IsYCbCr() == destination.IsYCbCr() && source.IsRec709() == destination.IsRec709() &&
           source.IsLinear() == destination.IsLinear() &&
           (source.Alpha() == destination.Alpha() || !source.HasFourthChannel());
}

void CopyPlanes(const Picture& source, const Picture& destination)
{
    // Goes row by row, since each picture finds its rows for itself and may space them
    // differently. The formats and sizes must be equal, or a source row could overrun its
    // counterpart.
    for (const Plane& plane : source.mPlanes) {
        for (uint64_t row = 0; row < plane.mRows; ++row)
            std::ranges::copy(source.Row(plane, row), destination.Row(plane, row).begin());
    }
}

void ZeroPlanes(const Picture& picture)
{
    for (const Plane& plane : picture.mPlanes) {
        for (uint64_t row = 0; row < plane.mRows; ++row) {
            std::ranges::fill(picture.Row(plane, row), std::byte{0});
        }
    }
}

/// One channel of the source on the destination's grid, multiplied beforehand by its alpha if `premultiply` is set.
Values ResampleChannel(const Picture& source, const Picture& destination, size_t index, bool premultiply,
                       bool pickNearest)
{
    const Channel& from = source.mChannels[index];
    const Channel& to = destination.mChannels[index];
    // The ratio is that of the whole pictures, not of the sample counts: going from 1920 to 960
    // columns gives 2 for each channel, also for one that stores fewer samples than the picture
    // has pixels.
    const Filter across(from.mColumns, to.mColumns, static_cast<double>(source.mWidth) / destination.mWidth,
                        pickNearest);
    const Filter down(from.mRows, to.mRows, static_cast<double>(source.mHeight) / destination.mHeight, pickNearest);

    // Has the destination's columns but still the source's rows. A full-size channel going from
    // 1920x1080 to 960x540 is 960x1080 here.
    Values narrowed(to.mColumns.mCount, from.mRows.mCount);
    std::vector<float> row(from.mColumns.mCount);
    // As long as a colour row, so weighting relies on the alpha channel having one sample for each
    // colour sample.
    std::vector<float> alpha(row.size());
    for (int32_t y = 0; y < from.mRows.mCount; ++y) {
        from.ReadRow(y, row);
        if (premultiply) {
            source.mChannels[Picture::kAlpha].ReadRow(y, alpha);
            std::ranges::transform(row, alpha, row.begin(), std::multiplies());
        }
        across.Apply(row, narrowed.Row(y));
    }

    Values result(to.mColumns.mCount, to.mRows.mCount);
    for (int32_t y = 0; y < to.mRows.mCount; ++y) {
        const std::span<float> sums = result.Row(y);
        // The row starts at 0 and collects whole weighted rows: two taps of weight 0.5 on values
        // of 0.2 and 0.6 add up to 0.4.
        for (const Filter::Tap tap : down.TapsOf(y)) {
            std::ranges::transform(sums, narrowed.Row(tap.mIndex), sums.begin(),
                                   [tap](float sum, float value) { return sum + value * tap.mWeight; });
        }
    }
    return result;
}

void Resample(const Picture& source, const Picture& destination, bool pickNearest)
{
    if (!destination.mFormat.HasFourthChannel()) {
        // Such formats have bits that belong to no sample.
        ZeroPlanes(destination);
    }

    const Channel& alphaChannel = destination.mChannels[Picture::kAlpha];
    // A source without a fourth channel counts as opaque.
    Values alpha = source.mFormat.HasFourthChannel()
                       ? ResampleChannel(source, destination, Picture::kAlpha, false, pickNearest)
                       : Values(alphaChannel.mColumns.mCount, alphaChannel.mRows.mCount, 1);
    alpha.WriteTo(alphaChannel);

    // Otherwise the hidden colour of transparent pixels would bleed into their neighbours.
    const bool mixesPixels =
        !pickNearest && (source.mWidth != destination.mWidth || source.mHeight != destination.mHeight);
    // Averaging a pixel of value 1 and alpha 1 with one of value 0 and alpha 0 gives 0.5 for both
    // the weighted value and the alpha, and the division restores 1. Unweighted, the result would
    // be 0.5. Premultiplied colours carry their weight already.
    const bool weightByAlpha = mixesPixels && source.mFormat.Alpha() == kAlphaType_Straight;
    for (size_t index = Picture::kAlpha + 1; index < Picture::kChannelCount; ++index) {
        Values values = ResampleChannel(source, destination, index, weightByAlpha, pickNearest);
        if (weightByAlpha)
            values.Unpremultiply(alpha);
        values.WriteTo(destination.mChannels[index]);
    }
}

QX_Result ScaleConvert(Picture source, FieldType fieldType, const Picture& destination, RenderQuality quality)
{
    const bool sameHeight = source.mHeight == destination.mHeight;
    // Tested before the refusals below, so an identical format and size is copied even for half
    // floats or interlaced 4:2:0.
    if (source.mFormat == destination.mFormat && source.mWidth == destination.mWidth && sameHeight) {
        CopyPlanes(source, destination);
        return QX_Result_Success;
    }

    const bool has420 = source.mFormat.Layout() == kPixelLayout_420 || destination.mFormat.Layout() == kPixelLayout_420;
    // A chroma row of 4:2:0 covers two rows of its field, so converting an interlaced frame as a
    // whole would blend the fields. A change of height avoids this, because just one field is used
    // then.
    const bool wouldMixFields = IsInterlaced(fieldType) && sameHeight && has420;
    if (!HaveSameColour(source.mFormat, destination.mFormat) || wouldMixFields || source.IsHalfFloat() ||
        destination.IsHalfFloat()) {
        return QX_Result_Unsupported;
    }

    // Changes the local copy only, which is why the source is passed by value.
    if (IsInterlaced(fieldType) && !sameHeight)
        source.KeepField(FirstFieldParity(fieldType));
    try {
        Resample(source, destination, quality <= kRenderQuality_Draft);
    } catch (const std::bad_alloc&) {
        // By now the destination may be partly written.
        return QX_Result_OutOfMemory;
    }
    return QX_Result_Success;
}

} // namespace
} // namespace QX

QX_Result QX_ScaleConvert(const void* source, int32_t sourceRowBytes, int32_t sourceWidth, int32_t sourceHeight,
                          QX_PixelFormat sourceFormat, FieldType sourceFieldType, void* destination,
                          int32_t destinationRowBytes, int32_t destinationWidth, int32_t destinationHeight,
                          QX_PixelFormat destinationFormat, FieldType /*destinationFieldType*/, RenderQuality quality)
{
    QX::Picture from;
    if (const QX_Result result = from.Attach(source, sourceRowBytes, sourceWidth, sourceHeight, sourceFormat))
        return result;
    QX::Picture to;
    if (const QX_Result result =
            to.Attach(destination, destinationRowBytes, destinationWidth, destinationHeight, destinationFormat)) {
        return result;
    }
    return QX::ScaleConvert(from, sourceFieldType, to, quality);
}
