// The streams of a session.
#include "Encoder/InputSurface.h"
#include "Encoder/NVENCDiagnostics.h"
#include "Encoder/Session.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

namespace ZV {
namespace {

constexpr int64_t kMaxBitRate = 50'000'000;
constexpr uint32_t kMaxFrameCount = 60;

/// Where version 4.0 of the picture parameters has the rate control of a reconfiguration. The header has no such field.
constexpr size_t kPictureRateControlOffset = 1624;
static_assert(sizeof(NV_ENC_RC_PARAMS) == 128);

Result CheckStream(size_t capacity, const StreamParameters& stream, uint32_t minWidth, uint32_t minHeight)
{
    constexpr const char* kFunction = "ZV::Session::EncodeStart";
    if (capacity < StreamBuffer::kStartRecordSize) {
        ZV_REPORT_NVENC(kFunction, "bitStream buffer too small", {"size", static_cast<int>(capacity)});
        return kResult_OutputBufferTooSmall;
    }
    if (stream.mWidth < minWidth || stream.mWidth > kSurfaceWidth || stream.mHeight < minHeight ||
        stream.mHeight > kSurfaceHeight) {
        ZV_REPORT_NVENC(kFunction, "Unsupported resolution", {"width", stream.mWidth}, {"height", stream.mHeight},
                        {"maxWidth", kSurfaceWidth}, {"maxHeight", kSurfaceHeight});
        return kResult_UnsupportedResolution;
    }
    if (stream.mBitRate < 0 || stream.mBitRate > kMaxBitRate) {
        ZV_REPORT_NVENC(kFunction, "Unsupported target bit rate", {"bitRate", stream.mBitRate});
        return kResult_UnsupportedBitRate;
    }
    if (stream.mFrameCount < 1 || stream.mFrameCount > kMaxFrameCount) {
        ZV_REPORT_NVENC(kFunction, "Unsupported frame count", {"frameCount", stream.mFrameCount});
        return kResult_UnsupportedFrameCount;
    }
    return kResult_Success;
}

/// Returns whether anything had to change.
bool Adapt(NV_ENC_INITIALIZE_PARAMS& parameters, NV_ENC_RC_PARAMS& rateControl, const StreamParameters& stream)
{
    bool isChanged = false;
    const auto set = [&](uint32_t& field, uint32_t value) { isChanged |= std::exchange(field, value) != value; };

    // A stream that states no frame rate keeps the encoder's.
    if (const auto rate = moxmediatypes::FrameRateToRatio(stream.mFrameDuration); rate.mDenominator != 0) {
        set(parameters.frameRateNum, rate.mNumerator);
        set(parameters.frameRateDen, rate.mDenominator);
    }
    set(rateControl.maxBitRate, static_cast<uint32_t>(stream.mBitRate));
    set(rateControl.averageBitRate, static_cast<uint32_t>(stream.mBitRate));

    const auto display = moxmediatypes::AdjustSquarePixelDimensionToPixelAspectDimension(stream.mWidth, stream.mHeight,
                                                                                         stream.mPixelAspectRatio);
    set(parameters.encodeWidth, stream.mWidth);
    set(parameters.encodeHeight, stream.mHeight);
    set(parameters.darWidth, display.mWidth);
    set(parameters.darHeight, display.mHeight);
    return isChanged;
}

} // namespace

Result Session::EncodeStart(std::span<uint8_t> output, const StreamParameters& parameters,
                            StreamBuffer::Overflow overflow)
{
    if (const Result result = CheckStream(output.size(), parameters, mMinWidth, mMinHeight); Failed(result))
        return result;
    if (const Result result = DiscardPending(); Failed(result))
        return result;

    mStream = parameters;
    mOutput = StreamBuffer(output, parameters, std::move(overflow));
    mIsFirstPicture = true;
    mArePicturesLost = false;
    mUncollected.clear();
    mNewestCollected.reset();
    return kResult_Success;
}

Result Session::EncodeFrame(uint32_t width, uint32_t height, const uint8_t* const* planes, const int32_t* pitches,
                            NV_ENC_PIC_STRUCT pictureStruct, InputFormat format)
{
    const CUDAContextScope scope(mContext.get());
    if (scope.GetResult() != CUDA_SUCCESS)
        return ToResult(scope.GetResult());
    // Going on after a loss may fill every buffer again.
    while (mPendingCount == kBufferCount) {
        Result result = ProcessBuffer();
        if (result == kResult_PicturesLost)
            result = GoOnAfterLoss();
        if (Failed(result))
            return result;
    }

    t_encodeBuffer& buffer = mBuffers[(mOldest + mPendingCount) % kBufferCount];
    buffer.mSource.reset();
    if (const Result result = FillInputFrame(buffer, width, height, planes, pitches, format); Failed(result))
        return result;
    const t_source source{mNextTimestamp, width, height, pictureStruct};
    if (const Result result = Submit(buffer, source); Failed(result))
        return result;
    ++mNextTimestamp;
    return kResult_Success;
}

Result Session::EncodeEnd(std::span<const uint8_t>& outStream)
{
    Result result = Flush();
    if (!Failed(result) && mArePicturesLost)
        result = kResult_PicturesLost;
    outStream = Failed(result) && result != kResult_PicturesLost ? std::span<const uint8_t>() : mOutput.Finish();
    return result;
}

/// Sets the encoder up for the stream, when this is its first picture.
Result Session::Reset(NV_ENC_PIC_PARAMS& picture)
{
    if (!mIsFirstPicture)
        return kResult_Success;
    picture.encodePicFlags |= NV_ENC_PIC_FLAG_FORCEIDR | NV_ENC_PIC_FLAG_OUTPUT_SPSPPS;

    // On copies, so that the next picture tries again when the encoder refuses.
    NV_ENC_CONFIG config = mConfig;
    auto change = MakeVersioned<NV_ENC_RECONFIGURE_PARAMS>();
    change.reInitEncodeParams = mParameters;
    if (!Adapt(change.reInitEncodeParams, config.rcParams, mStream))
        return kResult_Success;

    config.encodeCodecConfig.h264Config.disableSPSPPS = 0;
    change.reInitEncodeParams.encodeConfig = &config;
    change.resetEncoder = 1;
    change.forceIDR = 1;
    if (const NVENCSTATUS status = mDriver->nvEncReconfigureEncoder(mEncoder.get(), &change)) {
        ZV_REPORT_NVENC("ZV::Session::Reset", "nvEncReconfigureEncoder() Failed!", {"status", status});
        return kResult_EncodingRefused;
    }
    mConfig = config;
    mParameters = change.reInitEncodeParams;
    mParameters.encodeConfig = &mConfig;
    std::memcpy(reinterpret_cast<uint8_t*>(&picture) + kPictureRateControlOffset, &config.rcParams,
                sizeof(config.rcParams));
    return kResult_Success;
}

Result Session::Submit(t_encodeBuffer& buffer, const t_source& source)
{
    auto picture = MakeVersioned<NV_ENC_PIC_PARAMS>();
    picture.inputWidth = source.mWidth;
    picture.inputHeight = source.mHeight;
    picture.pictureStruct = source.mPictureStruct;
    picture.inputTimeStamp = source.mTimestamp;
    if (mStream.mFrameCount < mConfig.gopLength)
        picture.encodePicFlags |= NV_ENC_PIC_FLAG_FORCEIDR;
    if (const Result result = Reset(picture); Failed(result))
        return result;

    // When the mapping fails, the encoder refuses the picture for its lack of input.
    auto mapping = MakeVersioned<NV_ENC_MAP_INPUT_RESOURCE>();
    mapping.registeredResource = buffer.mRegistration.get();
    DriverHandle<NV_ENC_INPUT_PTR> input;
    if (mDriver->nvEncMapInputResource(mEncoder.get(), &mapping) == NV_ENC_SUCCESS)
        input = OwnInEncoder(mapping.mappedResource, mDriver->nvEncUnmapInputResource);

    picture.inputPitch = buffer.mPitch;
    picture.inputBuffer = input.get();
    picture.outputBitstream = buffer.mBitstream.get();
    picture.bufferFmt = NV_ENC_BUFFER_FORMAT_NV12_PL;
    if (const Result result = EncodePicture(picture); Failed(result))
        return result;

    buffer.mMappedInput = std::move(input);
    buffer.mSource = source;
    ++mPendingCount;
    mIsFirstPicture = false;
    mUncollected.push_back(source.mTimestamp);
    return kResult_Success;
}

Result Session::EncodePicture(NV_ENC_PIC_PARAMS& picture)
{
    const NVENCSTATUS status = mDriver->nvEncEncodePicture(mEncoder.get(), &picture);
    if (status == NV_ENC_SUCCESS || status == NV_ENC_ERR_NEED_MORE_INPUT)
        return kResult_Success;
    ZV_REPORT_NVENC("ZV::Session::EncodeFrame", "nvEncEncodePicture() Failed!", {"status", status});
    return kResult_EncodingRefused;
}

/// Waits for the oldest picture in flight, and adds its bitstream to the output. One that cannot be locked stays in
/// flight, for another try.
Result Session::ProcessBuffer()
{
    constexpr const char* kFunction = "ZV::Session::ProcessBuffer";
    t_encodeBuffer& buffer = mBuffers[mOldest];
    auto lock = MakeVersioned<NV_ENC_LOCK_BITSTREAM>();
    lock.outputBitstream = buffer.mBitstream.get();
    if (const NVENCSTATUS status = mDriver->nvEncLockBitstream(mEncoder.get(), &lock)) {
        ZV_REPORT_NVENC(kFunction, "nvEncLockBitstream() Failed", {"status", status});
        if (status != NV_ENC_ERR_NOT_ENOUGH_BUFFER)
            return kResult_BitstreamNotLocked;
        // No try will ever fit.
        RetireOldest();
        return kResult_PicturesLost;
    }

    std::erase(mUncollected, lock.outputTimeStamp);
    mNewestCollected = std::max(mNewestCollected.value_or(0), lock.outputTimeStamp);
    const bool fits = mOutput.Append({static_cast<const uint8_t*>(lock.bitstreamBufferPtr), lock.bitstreamSizeInBytes});
    const NVENCSTATUS status = mDriver->nvEncUnlockBitstream(mEncoder.get(), buffer.mBitstream.get());
    RetireOldest();
    if (!fits)
        return kResult_OutputBufferTooSmall;
    if (status != NV_ENC_SUCCESS) {
        ZV_REPORT_NVENC(kFunction, "nvEncUnlockBitstream() Failed!", {"status", status});
        return kResult_Failure;
    }
    return kResult_Success;
}

void Session::RetireOldest()
{
    mBuffers[mOldest].mMappedInput.reset();
    mOldest = (mOldest + 1) % kBufferCount;
    --mPendingCount;
}

/// Until this has succeeded the encoder may be holding the last pictures back, and waiting for them would hang.
Result Session::SendEndOfStream()
{
    auto end = MakeVersioned<NV_ENC_PIC_PARAMS>();
    end.encodePicFlags = NV_ENC_PIC_FLAG_EOS;
    return EncodePicture(end);
}

Result Session::Flush()
{
    if (mPendingCount == 0)
        return kResult_Success;
    const CUDAContextScope scope(mContext.get());
    Result result = scope.GetResult() == CUDA_SUCCESS ? SendEndOfStream() : ToResult(scope.GetResult());
    while (mPendingCount > 0 && !Failed(result)) {
        result = ProcessBuffer();
        // The pictures coded again after a loss may be held back as well.
        if (result == kResult_PicturesLost && !Failed(result = GoOnAfterLoss()))
            result = SendEndOfStream();
    }
    return result;
}

/// After a picture whose bitstream cannot be collected, which is lost alone. Returns kResult_Success, or the failure
/// that leaves the stream unable to go on.
Result Session::GoOnAfterLoss()
{
    mArePicturesLost = true;
    // A B-picture comes out after the reference that follows it, and in this set-up no picture refers to one. So while
    // a picture from before the newest that came out is still to come, the lost one is the first of those, and the
    // rest can stay.
    if (!mUncollected.empty() && mNewestCollected && mUncollected.front() < *mNewestCollected) {
        mUncollected.erase(mUncollected.begin());
        return kResult_Success;
    }

    // Otherwise the pictures in flight may refer to the lost one. They come out of the encoder without it, and are
    // coded again from their surfaces.
    for (t_encodeBuffer& buffer : mBuffers) {
        if (buffer.mSource && !IsUncollected(buffer.mSource->mTimestamp))
            buffer.mSource.reset();
    }
    StreamBuffer kept = std::exchange(mOutput, StreamBuffer());
    const Result result = DiscardPending();
    mOutput = std::move(kept);
    if (Failed(result))
        return kResult_OutputBufferTooSmall;
    CodeAgain();
    return kResult_Success;
}

/// Codes again, in the order that they were given and from an IDR picture on, the pictures that came out while the
/// encoder was drained after a loss. Those that did not come out are lost; so is one that the encoder now refuses.
void Session::CodeAgain()
{
    for (t_encodeBuffer& buffer : mBuffers) {
        if (buffer.mSource && IsUncollected(buffer.mSource->mTimestamp))
            buffer.mSource.reset();
    }
    mUncollected.clear();
    // The pictures keep their numbers. Were those that came out in the drain still counted, the loss of one of them
    // coded again would pass for that of a B-picture, and the pictures that refer to it would stay.
    mNewestCollected.reset();

    // Nothing is in flight, so the ring starts anew. The buffers are only swapped, so that no handle is released.
    const auto isEarlier = [](const t_encodeBuffer& a, const t_encodeBuffer& b) {
        return a.mSource && (!b.mSource || a.mSource->mTimestamp < b.mSource->mTimestamp);
    };
    for (auto place = mBuffers.begin(); place != mBuffers.end(); ++place)
        std::iter_swap(place, std::min_element(place, mBuffers.end(), isEarlier));
    mOldest = 0;
    mIsFirstPicture = true;
    for (size_t index = 0; index < kBufferCount && mBuffers[index].mSource; ++index) {
        std::swap(mBuffers[mPendingCount], mBuffers[index]);
        t_encodeBuffer& buffer = mBuffers[mPendingCount];
        const t_source source = *std::exchange(buffer.mSource, std::nullopt);
        std::ignore = Submit(buffer, source);
    }
}

bool Session::IsUncollected(uint64_t timestamp) const
{
    return std::ranges::find(mUncollected, timestamp) != mUncollected.end();
}

Result Session::DiscardPending()
{
    if (mPendingCount == 0)
        return kResult_Success;
    const CUDAContextScope scope(mContext.get());
    if (const Result result = SendEndOfStream(); Failed(result))
        return result;

    // The memory of the old stream may be gone. The pictures are still waited for, and then find no room.
    mOutput = StreamBuffer();
    while (mPendingCount > 0) {
        if (ProcessBuffer() == kResult_BitstreamNotLocked)
            RetireOldest();
    }
    return kResult_Success;
}

} // namespace ZV
