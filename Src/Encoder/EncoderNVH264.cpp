#include "Encoder/EncoderH264.h"
#include "Encoder/InputSurface.h"
#include "Encoder/NVENCDiagnostics.h"
#include "Encoder/Session.h"

#include <ZUZ/File.h>
#include <ZUZ/Paths.h>
#include <boost/smart_ptr/make_shared.hpp>
#include <moxcore/Immortal.h>
#include <moxcore/RecycledMemory.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <set>
#include <tuple>

namespace ZV {

using moxcore::threads::ScopedLock;

/// Cuts the host's stream into units, each of which is a stream of the session, and appends them to the file.
class EncoderNVH264 final : public EncoderH264
{
public:
    EncoderNVH264();
    ~EncoderNVH264();

    HwEncoderType GetEncoderType() override { return kHwEncoderType_NV; }
    bool IsAvailable() override { return IsOfTheLatestStart() && mService.IsReady(); }
    Result SetSettings(const EncodeSettingsPtr& settings) override;
    Result EncodeFrame(const void* data, int32_t rowBytes, int32_t thirdCount, int32_t height) override;
    Result StartEncode() override;
    Result EndEncode() override;
    Result Initialize() override;
    Result Terminate() override { return TerminateEncodersNVH264(); }

    /// Ends an open stream first, and returns false when that fails.
    bool ReturnSession();

    /// False once the service has shut down after this encoder was made. It then never takes a session again.
    bool IsOfTheLatestStart() const;

private:
    static constexpr size_t kOutputMemorySize = 20'000'000;

    bool AcquireSession();
    Result StartUnit();
    void EndUnit();
    void AppendToFile(std::span<const uint8_t> bitstream);

    Service& mService = GetEncoderService();
    const uint64_t mStart; ///< The start of the service that this encoder serves. The host may keep it for longer.
    moxcore::threads::RecursiveMutex mMutex; ///< The library may be terminated while the host is encoding.
    boost::shared_ptr<const H264EncodeSettings> mSettings;
    SessionPtr mSession;
    /// Made for the first stream, since every start of the library builds an encoder and few of them are used.
    std::optional<moxcore::utility::RecycledMemory> mOutputMemory;
    std::filesystem::path mOutputPath;
    uint32_t mPicturesLeftInUnit = 0; ///< 0 when no unit is open.
    /// The file will never hold all the pictures that were taken. Every call fails, up to the next StartEncode.
    bool mIsStreamBroken = false;
    /// Pictures that the driver could not hand over are missing from a unit, which is whole otherwise. EndEncode fails.
    bool mArePicturesLost = false;
};

namespace {

constexpr size_t kMaxEncoderCount = 2;
constexpr int32_t kSessionTimeoutMs = 500;
constexpr uint32_t kPicturesPerFrameCount = 10;
constexpr int64_t kBitsPerMegabit = 1'000'000;

/// Its mutex is taken before an encoder's, and that before the service's.
struct Factory
{
    moxcore::threads::RecursiveMutex mMutex;
    std::set<EncoderNVH264*> mEncoders;
    /// Grows with each shut-down of the service. Only the encoders made since the last one count, or take a session.
    std::atomic<uint64_t> mStart = 0;
};

Factory& GetFactory()
{
    static moxcore::utility::Immortal<Factory> factory;
    return *factory;
}

StreamParameters MakeStreamParameters(const H264EncodeSettings& settings)
{
    const bool isHighDefinition = settings.mHeight > kStandardDefinitionHeight;
    return {.mWidth = settings.mWidth,
            .mHeight = settings.mHeight,
            .mPixelAspectRatio = settings.mPixelAspectRatio,
            .mColorCode = isHighDefinition ? kInputFormat_Packed444_709 : kInputFormat_Packed444_601,
            .mFieldType = settings.mFieldType,
            .mFrameCount = settings.mFrameCount,
            .mBitRate = settings.mBitRate * kBitsPerMegabit};
}

bool Covers(const StreamParameters& stream, int64_t rowBytes, int64_t rows)
{
    return std::abs(rowBytes) >= int64_t{stream.mWidth} * kPackedPixelBytes && rows >= stream.mHeight;
}

} // namespace

/// Called under the factory's mutex.
EncoderNVH264::EncoderNVH264() : mStart(GetFactory().mStart)
{
    AcquireSession();
    GetFactory().mEncoders.insert(this);
}

EncoderNVH264::~EncoderNVH264()
{
    // Not under the factory's mutex, whose holder may be waiting for this very session.
    ReturnSession();
    const ScopedLock lock(GetFactory().mMutex, "EncoderNVH264::~EncoderNVH264");
    GetFactory().mEncoders.erase(this);
}

Result EncoderNVH264::Initialize()
{
    const ScopedLock factoryLock(GetFactory().mMutex, "EncoderNVH264::Initialize");
    const ScopedLock lock(mMutex, "EncoderNVH264::Initialize");
    if (!IsOfTheLatestStart() || mService.GetState() != Service::State::kNone || Failed(mService.Initialize()))
        return kResult_EncoderFailure;
    return Verdict(AcquireSession());
}

bool EncoderNVH264::IsOfTheLatestStart() const
{
    return mStart == GetFactory().mStart;
}

/// Called under the factory's mutex.
bool EncoderNVH264::AcquireSession()
{
    if (!mSession && mService.IsReady() && IsOfTheLatestStart())
        mService.AcquireSession(0, kSessionTimeoutMs, 0, mSession);
    return mSession != nullptr;
}

bool EncoderNVH264::ReturnSession()
{
    const ScopedLock lock(mMutex, "EncoderNVH264::ReturnSession");
    const bool isEnded = mPicturesLeftInUnit == 0 || !Failed(EndEncode());
    mService.ReleaseSession(std::move(mSession));
    return isEnded;
}

Result EncoderNVH264::SetSettings(const EncodeSettingsPtr& settings)
{
    const ScopedLock lock(mMutex, "EncoderNVH264::SetSettings");
    mSettings = boost::dynamic_pointer_cast<const H264EncodeSettings>(settings);
    return Verdict(mSettings != nullptr);
}

Result EncoderNVH264::StartEncode()
{
    // So that no session is taken between the library's taking them all back and its shutting the service down.
    const ScopedLock factoryLock(GetFactory().mMutex, "EncoderNVH264::StartEncode");
    const ScopedLock lock(mMutex, "EncoderNVH264::StartEncode");
    if (!AcquireSession() || (mPicturesLeftInUnit > 0 && Failed(EndEncode())))
        return kResult_EncoderFailure;
    const Result result = StartUnit();
    if (!Failed(result))
        mIsStreamBroken = mArePicturesLost = false;
    return result;
}

Result EncoderNVH264::EncodeFrame(const void* data, int32_t rowBytes, int32_t, int32_t height)
{
    const ScopedLock lock(mMutex, "EncoderNVH264::EncodeFrame");
    if (mPicturesLeftInUnit == 0 || mIsStreamBroken)
        return kResult_EncoderFailure;
    const StreamParameters& stream = mSession->GetStream();
    if (!data || !Covers(stream, rowBytes, height))
        return kResult_EncoderFailure;

    const auto* plane = static_cast<const uint8_t*>(data);
    const Result result = mSession->EncodeFrame(stream.mWidth, stream.mHeight, &plane, &rowBytes,
                                                NV_ENC_PIC_STRUCT_FRAME, stream.mColorCode);
    if (result == kResult_OutputBufferTooSmall)
        mIsStreamBroken = true;
    if (!Failed(result) && --mPicturesLeftInUnit == 0) {
        EndUnit();
        // The picture is in the file even when the settings allow no next unit. Then the next picture is refused.
        std::ignore = StartUnit();
    }
    return Verdict(!Failed(result) && !mIsStreamBroken);
}

Result EncoderNVH264::EndEncode()
{
    const ScopedLock lock(mMutex, "EncoderNVH264::EndEncode");
    if (std::exchange(mPicturesLeftInUnit, 0) > 0)
        EndUnit();
    return Verdict(mSession && !mIsStreamBroken && !mArePicturesLost);
}

Result EncoderNVH264::StartUnit()
{
    if (!mSettings)
        return kResult_EncoderFailure;
    if (!mOutputMemory)
        mOutputMemory.emplace(kOutputMemorySize);
    const StreamParameters parameters = MakeStreamParameters(*mSettings);
    const Result result =
        mSession->EncodeStart({static_cast<uint8_t*>(mOutputMemory->GetData()), mOutputMemory->GetSize()}, parameters,
                              [this](std::span<const uint8_t> bitstream) { AppendToFile(bitstream); });
    if (!Failed(result)) {
        mOutputPath = ZUZ::MakePath(mSettings->mOutputPath);
        mPicturesLeftInUnit = parameters.mFrameCount * kPicturesPerFrameCount;
    }
    return result;
}

void EncoderNVH264::EndUnit()
{
    std::span<const uint8_t> unit;
    const Result result = mSession->EncodeEnd(unit);
    mArePicturesLost = mArePicturesLost || result == kResult_PicturesLost;
    if (Failed(result) && result != kResult_PicturesLost)
        mIsStreamBroken = true;
    else
        AppendToFile(unit.subspan(StreamBuffer::kStartRecordSize));
}

void EncoderNVH264::AppendToFile(std::span<const uint8_t> bitstream)
{
    // What came after a gap would make the file look whole.
    ZUZ::File file;
    size_t bytesWritten = 0;
    mIsStreamBroken = mIsStreamBroken || Failed(file.Create(mOutputPath, ZUZ::File::Mode::kAppend)) ||
                      Failed(file.Write(bitstream.data(), bitstream.size(), bytesWritten)) || Failed(file.Close());
}

EncoderPtr CreateEncoderNVH264()
{
    const ScopedLock lock(GetFactory().mMutex, "CreateEncoderNVH264");
    const auto current = std::ranges::count_if(GetFactory().mEncoders, &EncoderNVH264::IsOfTheLatestStart);
    return static_cast<size_t>(current) < kMaxEncoderCount ? boost::make_shared<EncoderNVH264>() : nullptr;
}

Result TerminateEncodersNVH264()
{
    const ScopedLock lock(GetFactory().mMutex, "TerminateEncodersNVH264");
    bool succeeded = GetEncoderService().IsReady();
    for (EncoderNVH264* encoder : GetFactory().mEncoders)
        succeeded = encoder->ReturnSession() && succeeded;
    GetEncoderService().Shutdown();
    ++GetFactory().mStart;
    return succeeded ? kResult_Success : kResult_EncoderFailure;
}

} // namespace ZV
