/*
 * Encodes H.264 through a VAV::Doveza wrapper, one stream at a time. SetSettings stores the host's
 * settings, StartEncode checks them and opens a wrapper with them, EncodeFrame feeds it pictures,
 * and EndEncode closes and drops it. An atomic state runs alongside, from created to ready to
 * encoding and back, and together with the preferred mode it decides whether IsAvailable offers
 * the encoder.
 */
#include "Encoder/EncoderH264.h"
#include "Support/Diagnostics.h"

#include <VAV/Doveza.h>
#include <boost/smart_ptr/make_shared.hpp>
#include <moxcore/Threads.h>
#include <moxmediatypes/FieldType.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace ZV {
namespace {

using moxcore::threads::ScopedLock;

constexpr const char* kStartFunction = "ZV::EncoderMsdkH264::StartEncode";
constexpr const char* kTraceCategory = "EncoderH264State";

// Empty for a mode that cannot be encoded. SetSettings and StartEncode both refuse such settings.
std::optional<VAV::TXRateControl> ToRateControl(uint32_t rateControl)
{
    switch (rateControl) {
    case H264EncodeSettings::kRateControl_Constant:
        return VAV::kTXRateControl_Constant;
    case H264EncodeSettings::kRateControl_Variable:
        return VAV::kTXRateControl_Variable;
    default:
        return std::nullopt;
    }
}

VAV::TXFieldType ToFieldType(uint32_t fieldType)
{
    switch (fieldType) {
    case moxmediatypes::kFieldType_Progressive:
        return VAV::kTXFieldType_Progressive;
    case moxmediatypes::kFieldType_UpperFirst:
        return VAV::kTXFieldType_UpperFirst;
    case moxmediatypes::kFieldType_LowerFirst:
        return VAV::kTXFieldType_LowerFirst;
    default:
        ZV_ASSERT(false, kStartFunction, "only progressive anf UFF and BFF supported. Defaulting to progressive");
        return VAV::kTXFieldType_Progressive;
    }
}

// A value past the last known type becomes none, so that no invalid enumerator reaches the
// wrapper.
VAV::TXBurnType ToBurnType(uint32_t burnType)
{
    return burnType <= VAV::kTXBurnType_AVCHD ? static_cast<VAV::TXBurnType>(burnType) : VAV::kTXBurnType_None;
}

VAV::TXError StartStream(VAV::Doveza& wrapper, const H264EncodeSettings& settings, VAV::TXRateControl rateControl)
{
    // Shifts the host's code up by one: 0 becomes 1, and kFastestSpeed - 1 becomes kFastestSpeed.
    // From kFastestSpeed on, the result is 0.
    const uint32_t speed = settings.mDovezaCode1 < VAV::kFastestSpeed ? settings.mDovezaCode1 + 1 : 0;
    // Divides as double, so that a rate such as 29.97 keeps its fraction.
    const double frameRate = settings.mFrameDuration == H264EncodeSettings::kFrameDuration_Unset
                                 ? 0
                                 : double{moxmediatypes::kTicksPerSecond} / settings.mFrameDuration;
    // The nearest, so that one second at 29.97 pictures a second is 30 of them.
    const uint32_t keyFrameInterval = settings.mGOPLength != 0
                                          ? settings.mGOPLength
                                          : static_cast<uint32_t>(std::min<double>(std::round(frameRate), UINT32_MAX));

    return wrapper.Initialize(VAV::kTXColorSpace_VUYA, VAV::kTXCodecType_H264, speed, settings.mDovezaCode2,
                              settings.mOutputPath, rateControl, settings.mWidth, settings.mHeight,
                              static_cast<float>(settings.mBitRate), static_cast<float>(settings.mMaxBitRate),
                              static_cast<float>(frameRate), ToFieldType(settings.mFieldType),
                              settings.mPixelAspectRatio.Numerator(), settings.mPixelAspectRatio.Denominator(),
                              keyFrameInterval, 0, VAV::kTXMemoryType_System, ToBurnType(settings.mBurnType));
}

} // namespace

// The wrapper exists only from a successful StartEncode to the next EndEncode. Whatever touches it
// or the settings holds mMutex, which has to be recursive because StartEncode and Terminate call
// EndEncode under it.
class EncoderMsdkH264 final : public EncoderH264
{
public:
    HwEncoderType GetEncoderType() override { return kHwEncoderType_Msdk; }
    bool IsAvailable() override;
    Result SetSettings(const EncodeSettingsPtr& settings) override;
    Result EncodeFrame(const void* data, int32_t rowBytes, int32_t thirdCount, int32_t height) override;
    Result StartEncode() override;
    Result EndEncode() override;
    Result Initialize() override;
    Result Terminate() override;

private:
    enum class State
    {
        kCreated,
        kReady,
        kEncoding,
    };

    moxcore::threads::RecursiveMutex mMutex; ///< The library may be terminated while the host is encoding.
    // Shared with the host and not copied. New settings given during a stream count from the next
    // StartEncode.
    boost::shared_ptr<const H264EncodeSettings> mSettings;
    // Atomic because IsAvailable and Initialize use it without the mutex, and so need not wait for
    // a picture that is being encoded.
    std::atomic<State> mState = State::kCreated;
    std::optional<VAV::Doveza> mWrapper; ///< That of the current stream.
};

bool EncoderMsdkH264::IsAvailable()
{
    return VAV::GetPreferredDovezaMode() == VAV::kPreferredDovezaMode_Hardware && mState == State::kReady;
}

Result EncoderMsdkH264::SetSettings(const EncodeSettingsPtr& settings)
{
    const ScopedLock lock(mMutex, "EncoderMsdkH264::SetSettings");
    // Settings of another type give null. Refused settings still replace the earlier ones, so a
    // StartEncode after a refusal fails instead of using the old ones.
    mSettings = boost::dynamic_pointer_cast<const H264EncodeSettings>(settings);
    return Verdict(mSettings && ToRateControl(mSettings->mRateControl));
}

Result EncoderMsdkH264::EncodeFrame(const void* data, int32_t rowBytes, int32_t, int32_t height)
{
    const ScopedLock lock(mMutex, "EncoderMsdkH264::EncodeFrame");
    // Rows may run upwards, so the size comes from the absolute pitch: -7680 bytes by 1080 rows is
    // 8294400. The 64-bit product cannot overflow, and the clamp turns a negative height into 0.
    // The wrapper still gets the signed pitch.
    const auto bytes = static_cast<uint32_t>(std::clamp<int64_t>(std::abs(int64_t{rowBytes}) * height, 0, UINT32_MAX));
    return Verdict(mWrapper && mWrapper->ProcessSample(&data, bytes, rowBytes) == VAV::kTXError_None);
}

Result EncoderMsdkH264::StartEncode()
{
    const ScopedLock lock(mMutex, kStartFunction);
    // The open stream ends even when the new one is refused, so that no picture meant for the next goes into it.
    if (mWrapper && mWrapper->IsEncoding() && Failed(EndEncode()))
        return kResult_EncoderFailure;
    // StartStream divides by the duration to get the frame rate.
    if (!mSettings || mSettings->mFrameDuration <= 0)
        return kResult_EncoderFailure;
    // A refused start opens nothing, and leaves the encoder to be handed out again.
    const auto rateControl = ToRateControl(mSettings->mRateControl);
    if (!rateControl) {
        ZV_ASSERT(false, kStartFunction, "ONLY CBR and VBR-onepass supported.Returning with error");
        return kResult_EncoderFailure;
    }

    // Set before the wrapper opens, so that IsAvailable, which takes no lock, does not offer the
    // encoder during the start.
    mState = State::kEncoding;
    mWrapper.emplace();
    if (StartStream(*mWrapper, *mSettings, *rateControl) != VAV::kTXError_None) {
        ZV_TRACE(kTraceCategory, 1, "Tried using Intel Media SDK - but init failed");
        mWrapper.reset();
        mState = State::kReady;
        return kResult_EncoderFailure;
    }
    ZV_TRACE(kTraceCategory, 1, "Using Intel Media SDK - HW mode for encoding");
    return kResult_Success;
}

Result EncoderMsdkH264::EndEncode()
{
    const ScopedLock lock(mMutex, "EncoderMsdkH264::EndEncode");
    // Fails when no stream is open, so a second EndEncode in a row fails too. The wrapper is
    // dropped and the encoder made ready even if the wrapper reports an error.
    const bool isFinished = mWrapper && mWrapper->EndEncoding() == VAV::kTXError_None;
    mWrapper.reset();
    mState = State::kReady;
    return Verdict(isFinished);
}

Result EncoderMsdkH264::Initialize()
{
    State expected = State::kCreated;
    // Succeeds only from kCreated. A repeated call fails and leaves a ready or encoding state as
    // it was.
    return Verdict(mState.compare_exchange_strong(expected, State::kReady));
}

Result EncoderMsdkH264::Terminate()
{
    const ScopedLock lock(mMutex, "EncoderMsdkH264::Terminate");
    if (mState == State::kEncoding && Failed(EndEncode()))
        return kResult_EncoderFailure;
    // The exchange returns the previous state, so terminating an encoder that is still in kCreated
    // fails.
    return Verdict(mState.exchange(State::kCreated) == State::kReady);
}

EncoderPtr CreateEncoderMsdkH264()
{
    return boost::make_shared<EncoderMsdkH264>();
}

} // namespace ZV
