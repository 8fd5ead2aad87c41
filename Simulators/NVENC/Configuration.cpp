/*
 * Answers what the simulated encoder supports and turns a client's initialization parameters into
 * a checked configuration. The limits that GetCapability reports are also the ones that the
 * constructor and CheckChangeFrom enforce, so what a client can query and what it is refused
 * agree. The constructor copies first, then fills in defaults, and checks last, partly against
 * those defaults. CheckChangeFrom compares two configurations that have each passed the
 * constructor.
 */
#include "Configuration.h"

#include <algorithm>

namespace Simulation::NVENC {
namespace {

constexpr uint32_t kDefaultFramesPerSecond = 30;
constexpr uint32_t kPresetGOPLength = 30;
constexpr uint32_t kPresetBitRate = 5'000'000;

struct Capability
{
    NV_ENC_CAPS mName;
    const char* mSetting;
    int mDefault;
};

constexpr Capability kCapabilities[] = {
    {NV_ENC_CAPS_NUM_MAX_BFRAMES, "NVENC_MAX_BFRAMES", 4},
    {NV_ENC_CAPS_SUPPORT_FIELD_ENCODING, "NVENC_FIELD_ENCODING", 1},
    {NV_ENC_CAPS_WIDTH_MIN, "NVENC_MIN_WIDTH", 16},
    {NV_ENC_CAPS_HEIGHT_MIN, "NVENC_MIN_HEIGHT", 16},
    {NV_ENC_CAPS_WIDTH_MAX, "NVENC_MAX_WIDTH", 4096},
    {NV_ENC_CAPS_HEIGHT_MAX, "NVENC_MAX_HEIGHT", 4096},
    {NV_ENC_CAPS_SUPPORT_DYN_RES_CHANGE, "NVENC_RESOLUTION_CHANGE", 1},
    {NV_ENC_CAPS_SUPPORT_DYN_BITRATE_CHANGE, "NVENC_BITRATE_CHANGE", 1},
};

// Unknown counts as 0 here, so a maximum whose setting is negative refuses every size. The result
// is 64 bits wide and signed, so comparing it with a uint32_t cannot wrap.
int64_t Limit(NV_ENC_CAPS capability)
{
    return GetCapability(capability).value_or(0);
}

void CheckSize(uint32_t width, uint32_t height)
{
    // Both ends are inclusive, by default 16 to 4096. The lower bound is at least 1, so a size of
    // zero is refused even if the minimum is set to 0.
    FailUnless(width >= std::max<int64_t>(Limit(NV_ENC_CAPS_WIDTH_MIN), 1) && width <= Limit(NV_ENC_CAPS_WIDTH_MAX) &&
                   height >= std::max<int64_t>(Limit(NV_ENC_CAPS_HEIGHT_MIN), 1) &&
                   height <= Limit(NV_ENC_CAPS_HEIGHT_MAX),
               NV_ENC_ERR_INVALID_PARAM);
}

} // namespace

// The table is searched first, and a setting can replace its default. A negative setting makes a
// known capability look like one that the encoder has never heard of.
std::optional<int> GetCapability(NV_ENC_CAPS capability)
{
    for (const Capability& known : kCapabilities) {
        if (known.mName != capability)
            continue;
        const int value = static_cast<int>(GetNumber(known.mSetting, known.mDefault));
        return value < 0 ? std::nullopt : std::optional(value);
    }
    // A capability that the API lists but the table does not is reported as 0, and only values
    // outside the API's range are unknown.
    return capability < NV_ENC_CAPS_EXPOSED_COUNT ? std::optional(0) : std::nullopt;
}

bool OffersH264()
{
    return GetNumber("NVENC_H264", 1) != 0;
}

void CheckCodec(const GUID& codec)
{
    FailUnless(IsSame(codec, NV_ENC_CODEC_H264_GUID), NV_ENC_ERR_UNSUPPORTED_PARAM);
}

NV_ENC_CONFIG GetPreset(const GUID& preset)
{
    // Which preset is named makes no difference to the result, only that one is.
    Require(!IsSame(preset, GUID{}), NV_ENC_ERR_INVALID_PARAM, "no preset is named");
    NV_ENC_CONFIG config = {};
    config.version = kVersionWord<NV_ENC_CONFIG>;
    config.profileGUID = NV_ENC_CODEC_PROFILE_AUTOSELECT_GUID;
    config.gopLength = kPresetGOPLength;
    // An interval of 1 means no B-pictures. With idrPeriod left at 0, IDRPeriod falls back to
    // gopLength, so a preset gives an IDR picture every 30 pictures.
    config.frameIntervalP = 1;
    config.frameFieldMode = NV_ENC_PARAMS_FRAME_FIELD_MODE_FRAME;
    config.rcParams.rateControlMode = NV_ENC_PARAMS_RC_VBR;
    config.rcParams.averageBitRate = kPresetBitRate;
    config.encodeCodecConfig.h264Config.chromaFormatIDC = 1;
    return config;
}

// The preset is consulted only if the client gives no configuration of its own.
Configuration::Configuration(const NV_ENC_INITIALIZE_PARAMS& parameters)
    : mParameters(Versioned(&parameters)),
      mConfig(parameters.encodeConfig ? Versioned(parameters.encodeConfig) : GetPreset(parameters.presetGUID))
{
    // The client's structure may be gone after the call. mConfig has the copy to use.
    mParameters.encodeConfig = nullptr;
    // Only if both are zero. With just one of them zero, CheckSize refuses the maximum below.
    if (mParameters.maxEncodeWidth == 0 && mParameters.maxEncodeHeight == 0) {
        mParameters.maxEncodeWidth = parameters.encodeWidth;
        mParameters.maxEncodeHeight = parameters.encodeHeight;
    }
    // Engine divides by both terms, so neither may stay zero.
    if (parameters.frameRateNum == 0 || parameters.frameRateDen == 0) {
        mParameters.frameRateNum = kDefaultFramesPerSecond;
        mParameters.frameRateDen = 1;
    }

    CheckCodec(parameters.encodeGUID);
    CheckSize(parameters.encodeWidth, parameters.encodeHeight);
    CheckSize(mParameters.maxEncodeWidth, mParameters.maxEncodeHeight);
    Require(parameters.encodeWidth <= mParameters.maxEncodeWidth &&
                parameters.encodeHeight <= mParameters.maxEncodeHeight,
            NV_ENC_ERR_INVALID_PARAM, "the size is above the session's maximum");
    // An interval of 0 is allowed and means that every picture is an IDR picture.
    Require(mConfig.gopLength > 0 && mConfig.frameIntervalP >= 0, NV_ENC_ERR_INVALID_PARAM,
            "the structure of the group of pictures is invalid");
    FailUnless(BPictures() <= Limit(NV_ENC_CAPS_NUM_MAX_BFRAMES), NV_ENC_ERR_INVALID_PARAM);
    FailUnless(!parameters.enableEncodeAsync && parameters.enablePTD &&
                   mConfig.frameFieldMode == NV_ENC_PARAMS_FRAME_FIELD_MODE_FRAME,
               NV_ENC_ERR_UNSUPPORTED_PARAM);
}

// Compares what the settings amount to, not each raw field: with a gopLength of 30, an idrPeriod
// of 0 and one of 30 are the same structure.
void Configuration::CheckChangeFrom(const Configuration& current) const
{
    const NV_ENC_INITIALIZE_PARAMS& before = current.mParameters;
    Require(mConfig.gopLength == current.mConfig.gopLength && BPictures() == current.BPictures() &&
                IDRPeriod() == current.IDRPeriod(),
            NV_ENC_ERR_INVALID_PARAM, "the structure of the group of pictures cannot be changed");
    // The defaults are already filled in. After a start at 1280 x 720 without a maximum, a change
    // to 640 x 360 must name 1280 x 720 as its maximum, or its own would default to 640 x 360 and
    // be refused.
    Require(mParameters.maxEncodeWidth == before.maxEncodeWidth &&
                mParameters.maxEncodeHeight == before.maxEncodeHeight,
            NV_ENC_ERR_INVALID_PARAM, "the maximum size cannot be changed");

    const bool sameSize =
        mParameters.encodeWidth == before.encodeWidth && mParameters.encodeHeight == before.encodeHeight;
    const bool sameBitRate = mConfig.rcParams.averageBitRate == current.mConfig.rcParams.averageBitRate &&
                             mConfig.rcParams.maxBitRate == current.mConfig.rcParams.maxBitRate;
    // The capability matters only if the value really changes, so repeating the current set-up
    // passes without it.
    FailUnless(sameSize || Limit(NV_ENC_CAPS_SUPPORT_DYN_RES_CHANGE) > 0, NV_ENC_ERR_UNSUPPORTED_PARAM);
    FailUnless(sameBitRate || Limit(NV_ENC_CAPS_SUPPORT_DYN_BITRATE_CHANGE) > 0, NV_ENC_ERR_UNSUPPORTED_PARAM);
}

uint32_t Configuration::IDRPeriod() const
{
    if (mConfig.frameIntervalP == 0)
        return 1;
    return H264().idrPeriod > 0 ? H264().idrPeriod : mConfig.gopLength;
}

} // namespace Simulation::NVENC
