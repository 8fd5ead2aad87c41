/*
 * Drives a client's callbacks from packets of H.264. `ParsePacket` has the reader cut the bytes
 * into access units, and `ParseUnit` has each one reconstructed, gives its frame a surface and
 * offers it to the decode callback. Frames come back from the reader a second time in display
 * order; `QueueReadyPictures` matches them to their surfaces, and `DisplayUntil` hands them out. A
 * refusing callback or a failed check throws, and `Parse` then drops all pictures and the known
 * format.
 */
#include "Parser.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace Simulation::NVCUVID {
namespace {

constexpr unsigned int kDefaultClockRate = 10'000'000;
constexpr unsigned int kMaxErrorThreshold = 100;
constexpr unsigned int kDefaultFramesPerSecond = 30;

thread_local const Picture* offeredPicture = nullptr;

/// The callback's answer. One that was not given succeeds.
template <class Argument>
int CallBack(int (*callback)(void*, Argument*), void* userData, Argument* argument)
{
    // A missing callback counts as 1, which for the sequence callback means keeping the configured
    // number of surfaces. An exception becomes 0, which callers that check the answer turn into a
    // failed call.
    try {
        return callback ? callback(userData, argument) : 1;
    } catch (...) {
        ReportViolation("cuvidParseVideoData", "a callback threw an exception through the driver");
        return 0;
    }
}

bool IsField(const AccessUnit& unit)
{
    return unit.mStructure == AV_PICTURE_STRUCTURE_TOP_FIELD || unit.mStructure == AV_PICTURE_STRUCTURE_BOTTOM_FIELD;
}

bool IsSameSequence(CUVIDEOFORMAT a, const CUVIDEOFORMAT& b)
{
    // libavcodec revises the depth of reordering as it goes.
    a.min_num_decode_surfaces = b.min_num_decode_surfaces;
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

} // namespace

Parser::Parser(const CUVIDPARSERPARAMS& parameters) : mParameters(parameters)
{
    FailUnless(parameters.CodecType == cudaVideoCodec_H264, CUDA_ERROR_NOT_SUPPORTED);
    Require(parameters.ulMaxNumDecodeSurfaces >= 1 && parameters.ulMaxNumDecodeSurfaces <= kMaxDecodeSurfaces,
            CUDA_ERROR_INVALID_VALUE, "the number of decode surfaces is outside 1 to 32");
    Require(parameters.ulErrorThreshold <= kMaxErrorThreshold, CUDA_ERROR_INVALID_VALUE,
            "the error threshold is above 100");
    // A rate of zero would make every elapsed time in `NextTimestamp` zero.
    if (mParameters.ulClockRate == 0)
        mParameters.ulClockRate = kDefaultClockRate;
}

const Picture* Parser::OfferedPicture()
{
    return offeredPicture;
}

void Parser::Parse(const CUVIDSOURCEDATAPACKET& packet)
{
    Require(packet.payload || packet.payload_size == 0, CUDA_ERROR_INVALID_VALUE, "the payload is null");
    // libavcodec takes sizes as `int`, and `Split` adds padding to the payload.
    FailUnless(packet.payload_size <= INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE, CUDA_ERROR_INVALID_VALUE);
    // Tests and sets in one step, which turns away a second thread as well as a callback that
    // calls back in. It stands outside the `try`, so a rejected call does not clear the flag of
    // the one that is running.
    Require(!mParsing.exchange(true), CUDA_ERROR_INVALID_VALUE, "the parser is in use already");
    try {
        ParsePacket(packet);
    } catch (...) {
        // Must precede clearing the flag, or another thread could enter while the state is half
        // dropped.
        DropPictures();
        mParsing = false;
        throw;
    }
    mParsing = false;
}

void Parser::ParsePacket(const CUVIDSOURCEDATAPACKET& packet)
{
    if (packet.flags & CUVID_PKT_DISCONTINUITY) {
        // An empty, ending split pushes out the unit the reader still holds, so that it is not
        // joined to the bytes after the gap.
        for (const AccessUnit& unit : mReader.Split({}, std::nullopt, true))
            ParseUnit(unit);
        EndSequence();
    }

    const auto timestamp = packet.flags & CUVID_PKT_TIMESTAMP ? std::optional<int64_t>(packet.timestamp) : std::nullopt;
    // Without one of these flags a unit is complete only once the start of the next is seen.
    const bool endsUnit = packet.flags & (CUVID_PKT_ENDOFPICTURE | CUVID_PKT_ENDOFSTREAM);
    for (const AccessUnit& unit : mReader.Split({packet.payload, packet.payload_size}, timestamp, endsUnit))
        ParseUnit(unit);

    if (packet.flags & CUVID_PKT_ENDOFSTREAM) {
        EndSequence();
        if (packet.flags & CUVID_PKT_NOTIFY_EOS)
            CallBack<CUVIDPARSERDISPINFO>(mParameters.pfnDisplayPicture, mParameters.pUserData, nullptr);
    }
}

void Parser::ParseUnit(const AccessUnit& unit)
{
    // An IDR picture may start another format, and all before it must be displayed before that is announced.
    if (unit.mIDR) {
        mReader.Drain();
        QueueReadyPictures();
        mReferenceSerial = 0;
    }

    // Cleared for every unit, so a second field pairs only with the unit directly before it.
    const std::optional<int> firstField = std::exchange(mSurfaceAwaitingField, std::nullopt);
    // A second field goes into the frame of the first, so nothing is allocated and `Reconstruct`
    // returns null. It is then offered with the same surface, unless that was already displayed. A
    // damaged unit that yields no frame gets no decode callback.
    if (Owned<AVFrame> frame = mReader.Reconstruct(unit)) {
        // Must come before `TakeSurface`, since a new format replaces all surfaces.
        UpdateSequence(unit, *frame);
        const int index = TakeSurface();
        mSurfaces[index] = {std::move(frame), unit.mTimestamp};
        Decode(unit, index, false);
        if (IsField(unit))
            mSurfaceAwaitingField = index;
    } else if (firstField && IsField(unit) && mSurfaces[*firstField].mFrame) {
        Decode(unit, *firstField, true);
    }
    QueueReadyPictures();
    DisplayUntil(mParameters.ulMaxDisplayDelay);
}

void Parser::UpdateSequence(const AccessUnit& unit, const AVFrame& frame)
{
    CUVIDEOFORMAT format = mReader.Describe(frame);
    // The earlier value is carried over, and only the first picture or an IDR picture may change
    // it. Otherwise a stream that mixes both kinds would be announced again and again.
    format.progressive_sequence = !mFormat || mFormat->progressive_sequence;
    if (unit.mProgressive && (!mFormat || unit.mIDR))
        format.progressive_sequence = *unit.mProgressive;
    if (mFormat && IsSameSequence(*mFormat, format))
        return;

    // Queue entries are indexes into `mSurfaces`, so the queue must be empty before that is
    // cleared.
    DisplayUntil(0);
    // Continues the clock at the old rate, hence before `mFormat` changes. After three pictures at
    // 30 per second and a 10,000,000 Hz clock, the new base is 1,000,000 past the old one.
    if (mFormat)
        mBaseTimestamp = NextTimestamp(std::nullopt);
    mPicturesSinceBase = 0;
    mFormat = format;
    mSurfaces.clear();
    mNextSurface = 0;
    mReferenceSerial = 0;

    const int answer = CallBack(mParameters.pfnSequenceCallback, mParameters.pUserData, &format);
    FailUnless(answer > 0, CUDA_ERROR_UNKNOWN);
    Require(answer <= kMaxDecodeSurfaces, CUDA_ERROR_INVALID_VALUE, "the sequence callback asks for over 32 surfaces");
    // An answer of 1 keeps the client's configured maximum; 8 gives 8 surfaces. The setting can
    // only lower that: with 8 allowed, 20 becomes 8 and 0 becomes 1.
    const int64_t allowed = answer > 1 ? answer : mParameters.ulMaxNumDecodeSurfaces;
    mSurfaces.resize(std::clamp<int64_t>(GetNumber("NVCUVID_SURFACES_USED", allowed), 1, allowed));
}

int Parser::TakeSurface()
{
    // Searches round robin from the surface after the last one taken. When none is free, the
    // oldest queued picture is displayed early and the search repeats; each round shortens the
    // queue, so the loop ends with a surface or an error.
    for (;;) {
        for (size_t tried = 0; tried < mSurfaces.size(); ++tried) {
            const size_t index = std::exchange(mNextSurface, (mNextSurface + 1) % mSurfaces.size());
            const Surface& surface = mSurfaces[index];
            // A frame that libavcodec has let go of without handing it out will never be displayed.
            if (!surface.mFrame || (!surface.mQueuedForDisplay && av_buffer_is_writable(surface.mFrame->buf[0])))
                return static_cast<int>(index);
        }
        FailUnless(!mDisplayQueue.empty(), CUDA_ERROR_OUT_OF_MEMORY);
        DisplayUntil(mDisplayQueue.size() - 1);
    }
}

void Parser::Decode(const AccessUnit& unit, int index, bool secondField)
{
    // Shared by all parsers. Incrementing before use makes the first serial 1 and keeps 0 for "no
    // reference".
    static std::atomic<uint64_t> lastSerial = 0;
    const AVFrame& frame = *mSurfaces[index].mFrame;

    CUVIDPICPARAMS parameters = {};
    parameters.PicWidthInMbs = frame.width / kMacroblockSize;
    parameters.FrameHeightInMbs = frame.height / kMacroblockSize;
    parameters.CurrPicIdx = index;
    parameters.field_pic_flag = IsField(unit);
    parameters.bottom_field_flag = unit.mStructure == AV_PICTURE_STRUCTURE_BOTTOM_FIELD;
    parameters.second_field = secondField;
    parameters.nBitstreamDataLen = unit.mBytes.size();
    parameters.pBitstreamData = unit.mBytes.data();
    parameters.nNumSlices = unit.mSliceOffsets.size();
    parameters.pSliceDataOffsets = unit.mSliceOffsets.data();
    parameters.ref_pic_flag = unit.mReference;
    parameters.intra_pic_flag = unit.mIntra;

    // Takes the old reference serial before the update below, so that a picture never names itself
    // as its reference.
    const Picture picture = {&frame, unit.mBytes.data(), ++lastSerial, mReferenceSerial};
    if (unit.mReference)
        mReferenceSerial = picture.mSerial;

    const Picture* outer = std::exchange(offeredPicture, &picture);
    const int answer = CallBack(mParameters.pfnDecodePicture, mParameters.pUserData, &parameters);
    // Restored before the check, which may throw and would leave the pointer at a dead local.
    // `outer` is not null when a decode callback runs another parser on this thread.
    offeredPicture = outer;
    FailUnless(answer > 0, CUDA_ERROR_UNKNOWN);
}

void Parser::QueueReadyPictures()
{
    while (const Owned<AVFrame> frame = mReader.TakeReady()) {
        const auto surface = std::find_if(mSurfaces.begin(), mSurfaces.end(), [&](const Surface& candidate) {
            // The two frames are separate objects that share one sample buffer, so the buffer's
            // address identifies the surface. A frame whose surface is gone is skipped.
            return candidate.mFrame && !candidate.mQueuedForDisplay && candidate.mFrame->data[0] == frame->data[0];
        });
        if (surface == mSurfaces.end())
            continue;
        surface->mQueuedForDisplay = true;
        mDisplayQueue.push_back({static_cast<int>(surface - mSurfaces.begin()), !frame->interlaced_frame,
                                 frame->top_field_first, frame->repeat_pict, NextTimestamp(surface->mTimestamp)});
    }
}

void Parser::DisplayUntil(size_t picturesLeft)
{
    while (mDisplayQueue.size() > picturesLeft) {
        // Copied because the entry is popped, and its surface freed, before the callback runs.
        CUVIDPARSERDISPINFO picture = mDisplayQueue.front();
        mDisplayQueue.pop_front();
        mSurfaces[picture.picture_index] = {};
        FailUnless(CallBack(mParameters.pfnDisplayPicture, mParameters.pUserData, &picture) > 0, CUDA_ERROR_UNKNOWN);
    }
}

int64_t Parser::NextTimestamp(std::optional<int64_t> given)
{
    if (given) {
        mBaseTimestamp = *given;
        mPicturesSinceBase = 0;
    }
    const bool hasRate = mFormat && mFormat->frame_rate.numerator > 0;
    const int64_t frames = hasRate ? mFormat->frame_rate.numerator : kDefaultFramesPerSecond;
    const int64_t seconds = hasRate ? mFormat->frame_rate.denominator : 1;
    // Computed from the count, not summed, so rounding does not build up. At 30000/1001 and
    // 10,000,000 Hz the offsets are 333,667 and 667,333, where adding the first twice would give
    // 667,334.
    const int64_t elapsed = av_rescale(mPicturesSinceBase++, seconds * mParameters.ulClockRate, frames);
    return av_sat_add64(mBaseTimestamp, elapsed);
}

void Parser::EndSequence()
{
    mReader.Drain();
    QueueReadyPictures();
    DisplayUntil(0);
    mSurfaceAwaitingField.reset();
    mReferenceSerial = 0;
}

void Parser::DropPictures()
{
    // With surfaces and queue emptied first, `EndSequence` drains the reader without making a
    // callback. Resetting the format makes the next picture announce it again.
    mSurfaces.clear();
    mDisplayQueue.clear();
    mFormat.reset();
    EndSequence();
}

} // namespace Simulation::NVCUVID
