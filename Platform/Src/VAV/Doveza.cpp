/*
 * Encodes pictures into an H.264 file through a codec that a separately loaded module provides.
 * Initialize checks the parameters, probes the encoder and builds a Stream, which holds the codec,
 * the file and the first error. ProcessSample passes one picture through the codec and writes
 * whatever comes out, and EndEncoding drains the codec and closes the file. Without a Stream the
 * object is idle: the other two calls fail, and Initialize may be called, also after an earlier
 * encoding has ended.
 */
#include <VAV/Doveza.h>

#include "VAV/Module.h"
#include "moxcore/System.h"

#include <ZUZ/File.h>
#include <ZUZ/Paths.h>
#include <moxcore/DynamicLibrary.h>
#include <moxcore/Immortal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace VAV {

namespace {

constexpr double kDefaultFrameRate = 30;
constexpr double kBitsPerMegabit = 1e6;

// Beyond every level of H.264, and well within an int.
constexpr uint32_t kMaxSize = 16384;
constexpr uint32_t kMaxLevel = 255;
constexpr float kMaxBitRate = 2000;
constexpr float kMaxFrameRate = 1000;

constexpr StreamFormat kProbeFormat = {
    .mWidth = 640, .mHeight = 480, .mFrameRate = kDefaultFrameRate, .mKeyFrameInterval = 30};

// Reads the environment on each call, so a changed variable counts from the next probe on. An
// empty variable is treated like a missing one.
std::string EncoderName()
{
    const char* name = std::getenv("ZV_DOVEZA_ENCODER");
    return name && *name ? name : "h264_qsv";
}

// Null if the module, its function or the encoder is unavailable. The module is looked up once per
// process, so a failed load is not tried again.
std::unique_ptr<Codec> OpenCodec(const std::string& encoderName, const StreamFormat& format)
{
    // The module stays, since the libraries beneath it are not made to be unloaded.
    static const auto open = [] {
        const std::filesystem::path self = moxcore::system::PlatformLibraryPath();
        // An empty path stays empty. Joined with the module's name it would become a bare file
        // name, which the system looks for in its own search folders.
        moxcore::utility::DynamicLibrary module(self.empty() ? self : self.parent_path() / ZV_DOVEZA_MODULE);
        module.KeepLoaded();
        return module.Find<decltype(&OpenDovezaCodec)>("OpenDovezaCodec");
    }();
    return std::unique_ptr<Codec>(open ? open(encoderName.c_str(), format) : nullptr);
}

/// False for a NaN too.
bool IsWithin(float value, float limit)
{
    return value >= 0 && value <= limit;
}

} // namespace

PreferredDovezaMode GetPreferredDovezaMode()
{
    struct Probe
    {
        std::mutex mMutex;
        std::string mEncoderName;
        bool mOpens = false;
    };
    static moxcore::utility::Immortal<Probe> probe;

    const std::lock_guard lock(probe->mMutex);
    // The remembered name starts empty, which EncoderName never returns, so the first call always
    // probes. Later calls reuse the answer until the name changes, and the lock makes concurrent
    // callers wait for one probe.
    if (const std::string name = EncoderName(); name != probe->mEncoderName) {
        probe->mOpens = OpenCodec(name, kProbeFormat) != nullptr;
        probe->mEncoderName = name;
    }
    return probe->mOpens ? kPreferredDovezaMode_Hardware : kPreferredDovezaMode_None;
}

struct Doveza::Stream
{
    /// Writes what a step of the codec has left in mBitstream, and remembers a failure of either.
    void Write(bool isEncoded)
    {
        size_t bytesWritten = 0;
        if (!isEncoded) {
            mError = kTXError_Encoder;
        } else if (mFile.Write(mBitstream.data(), mBitstream.size(), bytesWritten) != 0) {
            mError = kTXError_File;
        }
        // Emptied after a failure too, so no bytes are carried over into the next step.
        mBitstream.clear();
    }

    StreamFormat mFormat;
    std::unique_ptr<Codec> mCodec;
    ZUZ::File mFile;
    std::vector<uint8_t> mBitstream;
    TXError mError = kTXError_None;
};

Doveza::Doveza() = default;

Doveza::~Doveza()
{
    // Finishes a stream the owner has left open. On an idle object this merely returns an error,
    // which is ignored.
    EndEncoding();
}

TXError Doveza::Initialize(TXColorSpace colorSpace, TXCodecType codec, uint32_t speed, uint32_t level,
                           const moxcore::U16String& outputPath, TXRateControl rateControl, uint32_t width,
                           uint32_t height, float bitRate, float maxBitRate, float frameRate, TXFieldType fieldType,
                           uint32_t aspectNumerator, uint32_t aspectDenominator, uint32_t keyFrameInterval, uint32_t,
                           TXMemoryType memoryType, TXBurnType burnType)
{
    if (mStream)
        return kTXError_InvalidState;
    // These limits also make the casts to int below fit, and keep NaN and infinity away from
    // llround.
    if (colorSpace != kTXColorSpace_VUYA || codec != kTXCodecType_H264 || memoryType != kTXMemoryType_System ||
        speed > kFastestSpeed || level > kMaxLevel || std::min(width, height) < 1 ||
        std::max(width, height) > kMaxSize || !IsWithin(bitRate, kMaxBitRate) || !IsWithin(maxBitRate, kMaxBitRate) ||
        !IsWithin(frameRate, kMaxFrameRate)) {
        return kTXError_InvalidParameter;
    }
    if (GetPreferredDovezaMode() != kPreferredDovezaMode_Hardware)
        return kTXError_Unavailable;

    const double rate = frameRate > 0 ? frameRate : kDefaultFrameRate;
    auto stream = std::make_unique<Stream>();
    // Without a key frame interval there is about one key frame per second: 29.97 rounds to 30,
    // while 0.4 rounds to 0 and is raised to 1. Bit rates arrive in megabits, so 2.5 becomes
    // 2500000.
    stream->mFormat = {.mWidth = static_cast<int>(width),
                       .mHeight = static_cast<int>(height),
                       .mFrameRate = rate,
                       .mKeyFrameInterval = static_cast<int>(std::clamp<double>(
                           keyFrameInterval > 0 ? keyFrameInterval : std::round(rate), 1, INT32_MAX)),
                       .mFieldType = fieldType,
                       .mAspectNumerator = aspectNumerator,
                       .mAspectDenominator = aspectDenominator,
                       .mRateControl = rateControl,
                       .mBitRate = std::llround(bitRate * kBitsPerMegabit),
                       .mMaxBitRate = std::llround(maxBitRate * kBitsPerMegabit),
                       .mSpeed = speed,
                       .mLevel = static_cast<int>(level),
                       .mHasDelimiters = burnType != kTXBurnType_None};
    // Opened before the file is created, so a codec that fails to open does not cost the user an
    // existing file at that path.
    stream->mCodec = OpenCodec(EncoderName(), stream->mFormat);
    if (!stream->mCodec)
        return kTXError_Encoder;
    if (stream->mFile.Create(ZUZ::MakePath(outputPath), ZUZ::File::Mode::kReplace) != 0)
        return kTXError_File;
    // Set last, so a failure above leaves the object idle.
    mStream = std::move(stream);
    return kTXError_None;
}

TXError Doveza::ProcessSample(const void* const* planes, uint32_t bytes, int32_t stride)
{
    if (!mStream)
        return kTXError_InvalidState;
    // Widened first, because the absolute value of INT32_MIN does not fit into 32 bits. A negative
    // stride is accepted.
    const int64_t rowBytes = std::abs(int64_t{stride});
    // At 640x480 a row needs at least 2560 bytes, and with that stride the buffer needs 1228800.
    // Padding counts for the last row too.
    if (!planes || !planes[0] || rowBytes < mStream->mFormat.mWidth * kPixelBytes ||
        bytes < rowBytes * mStream->mFormat.mHeight) {
        return kTXError_InvalidParameter;
    }
    // After the first error further pictures are dropped, and that error is returned each time.
    if (mStream->mError == kTXError_None)
        mStream->Write(mStream->mCodec->Encode(static_cast<const uint8_t*>(planes[0]), stride, mStream->mBitstream));
    return mStream->mError;
}

TXError Doveza::EndEncoding()
{
    // Moved out first, so the object is idle again whatever happens below.
    const std::unique_ptr<Stream> stream = std::move(mStream);
    if (!stream)
        return kTXError_InvalidState;
    if (stream->mError == kTXError_None)
        stream->Write(stream->mCodec->Finish(stream->mBitstream));
    // The file is closed even after an error, and a failure to close takes precedence over the
    // earlier one.
    return stream->mFile.Close() != 0 ? kTXError_File : stream->mError;
}

} // namespace VAV
