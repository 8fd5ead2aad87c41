// H.264 encoding in hardware, from pictures in ordinary memory into a file. Docs/Codecs.md has the whole story.
#pragma once

#include "Zuraver/Types.h"

#include <ZUZ/InterfaceRef.h>
#include <moxcore/Strings.h>
#include <moxmediatypes/FrameRate.h>
#include <moxmediatypes/PixelAspectRatio.h>

namespace ZV {

enum HwAccCodecType : int32_t
{
    kHwAccCodecType_H264 = 0,
};

enum HwEncoderType : int32_t
{
    kHwEncoderType_NV = 0,   ///< NVIDIA's encoder.
    kHwEncoderType_Msdk = 1, ///< Intel's encoder.
};

/// Every failure of an encoder, except that the NVIDIA encoder's StartEncode says which setting it refuses.
inline constexpr Result kResult_EncoderFailure = static_cast<Result>(0x80000000);
inline constexpr Result kResult_UnsupportedFrameCount = static_cast<Result>(0xa0400009);
inline constexpr Result kResult_UnsupportedBitRate = static_cast<Result>(0xa040000d);
inline constexpr Result kResult_UnsupportedResolution = static_cast<Result>(0xa0430019);

struct ZV_API EncodeSettings
{
    virtual ~EncodeSettings();
};

struct ZV_API H264EncodeSettings : EncodeSettings
{
    static constexpr int64_t kFrameDuration_Unset = INT64_MAX;
    static constexpr uint32_t kRateControl_Constant = 0;
    static constexpr uint32_t kRateControl_Variable = 2;

    ~H264EncodeSettings() override;

    /// The NVIDIA encoder appends to this file, and the Intel encoder replaces it.
    moxcore::U16String mOutputPath;
    /// For NVIDIA at most 1920 by 1088, and at least what the driver codes: 16 by 16 where it does not say.
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    /// Intel only, in ticks; StartEncode refuses 0 and below with kResult_EncoderFailure.
    moxmediatypes::FrameRate mFrameDuration = kFrameDuration_Unset;
    moxmediatypes::PixelAspectRatio mPixelAspectRatio;
    /// A moxmediatypes::FieldType. NVIDIA codes every picture as a frame.
    uint32_t mFieldType = 0;
    /// In Mbit/s, for NVIDIA at most 50. 0 leaves the rate to the encoder.
    int32_t mBitRate = 0;
    /// Intel only, in Mbit/s: the most that a variable rate may reach. 0, or a value at or below mBitRate, sets none.
    int32_t mMaxBitRate = 0;
    /// Intel only: the frames from one key frame to the next, or 0 for those of one second, rounded to the nearest.
    uint8_t mGOPLength = 0;
    /// NVIDIA only, 1 to 60. The file grows by ten times as many pictures at once. Below 15 each is a key frame.
    uint32_t mFrameCount = 0;
    /// Intel only: the H.264 level times ten, or 0.
    uint32_t mDovezaCode2 = 0;
    /// Intel only: 1 or 2 for a stream that goes on a disc.
    uint32_t mBurnType = 0;
    /// Intel only.
    uint32_t mRateControl = kRateControl_Constant;
    /// Intel only: from 0, the best quality, to 6, the best speed. Any other value leaves the choice to the encoder.
    uint32_t mDovezaCode1 = 0;
};

using EncodeSettingsPtr = boost::shared_ptr<EncodeSettings>;

/// For one thread of the host at a time. It needs no device and no exclusive access, and it stays safe to call and to
/// release during and after ZV::Terminate, which ends an open stream.
class Encoder
{
public:
    virtual HwAccCodecType GetCodecType() = 0;
    virtual HwEncoderType GetEncoderType() = 0;
    /// Safe from any thread.
    virtual bool IsAvailable() = 0;
    /// Always 0.
    virtual int32_t ReservedQuery() = 0;

    /// Keeps the settings, which must be those of the codec, for StartEncode to read.
    virtual Result SetSettings(const EncodeSettingsPtr& settings) = 0;

    /// Takes the next picture, which has been read when the call returns. `data` is its top row, and a pixel is the
    /// four bytes Cr, Cb, Y and one that is ignored. `rowBytes` is negative for a picture that is stored bottom-up.
    /// Null data, and rows that are too short or too few for the stream, are refused. `thirdCount` has no effect.
    virtual Result EncodeFrame(const void* data, int32_t rowBytes, int32_t thirdCount, int32_t height) = 0;

    /// Begins a stream with the settings last given. One that is still open is ended first, and when that fails, no
    /// new one is begun.
    virtual Result StartEncode() = 0;

    /// Succeeds only when every picture that EncodeFrame took is in the file.
    virtual Result EndEncode() = 0;

    /// The manager calls these two.
    virtual Result Initialize() { return kResult_Success; }
    virtual Result Terminate() { return kResult_Success; }

protected:
    ~Encoder() = default;
};

using EncoderPtr = boost::shared_ptr<Encoder>;

/// Holds one encoder of each type. ZV::Initialize and ZV::Terminate drive it, so a host needs only GetEncoder.
class ZV_API EncoderManager : public ZUZ::ZUZUnknown
{
public:
    static constexpr auto kInterfaceID = moxcore::utility::Guid::Parse("ae051fde-e385-42bf-9854-808022046b2c");

    using Ref = ZUZ::InterfaceRef<EncoderManager, ZUZ::ZUZUnknown>;

    EncoderManager();
    ~EncoderManager() override;

    /// The one manager, which is made when there is none.
    static Ref Instance();

    /// Replaces the encoders with new ones, and initialises those.
    static void Initialize();

    /// Empty when that encoder is not available. Every caller gets the same object. Safe from any thread.
    static EncoderPtr GetEncoder(HwEncoderType type, HwAccCodecType codec);

    /// Terminates and forgets the encoders, and lets go of the instance.
    static void Terminate();

    /// Terminate, when there is an instance.
    static void DeleteInstance();

    void AddRef() override;
    void Release() override;
    int32_t QueryInterface(const moxcore::utility::Guid& interfaceID, void** outInterface) override;
    ZUZ::ZUZUnknown* GetIdentity() override;
    virtual ZUZ::InterfaceRef<ZUZ::ZUZUnknown> GetIdentityRef();
};

} // namespace ZV
