// H.264 from Intel's hardware encoder, into a file. The work is done by a module that lies beside this library and is
// loaded on first use, so only a host that encodes needs libavcodec. Docs/Codecs.md says more.
#pragma once

#include <moxcore/Export.h>
#include <moxcore/Strings.h>

#include <cstdint>
#include <memory>

namespace VAV {

enum PreferredDovezaMode : int32_t
{
    kPreferredDovezaMode_None = 0, ///< There is no module, or its encoder does not open on this machine.
    kPreferredDovezaMode_Hardware = 1,
};

enum TXError : int32_t
{
    kTXError_None = 0,
    kTXError_Unavailable = 1,
    kTXError_InvalidParameter = 2,
    kTXError_InvalidState = 3, ///< There is no stream, or there is one already.
    kTXError_Encoder = 4,
    kTXError_File = 5,
};

enum TXColorSpace : int32_t
{
    kTXColorSpace_VUYA = 0, ///< One plane of Cr, Cb, Y and a byte that is ignored.
};

enum TXCodecType : int32_t
{
    kTXCodecType_H264 = 0,
};

enum TXRateControl : int32_t
{
    kTXRateControl_Constant = 1,
    kTXRateControl_Variable = 2,
};

enum TXFieldType : int32_t
{
    kTXFieldType_Progressive = 1,
    kTXFieldType_UpperFirst = 2,
    kTXFieldType_LowerFirst = 4,
};

enum TXMemoryType : int32_t
{
    kTXMemoryType_System = 1,
};

/// Both kinds of disc get the access unit delimiters that their players need.
enum TXBurnType : uint32_t
{
    kTXBurnType_None = 0,
    kTXBurnType_BluRay = 1,
    kTXBurnType_AVCHD = 2,
};

inline constexpr uint32_t kFastestSpeed = 7;

/// Safe from any thread. Only the first call takes time.
ZV_PLATFORM_API PreferredDovezaMode GetPreferredDovezaMode();

/// Writes an H.264 elementary stream. For one thread at a time.
class ZV_PLATFORM_API Doveza
{
public:
    Doveza();
    /// Ends a stream that is still open.
    ~Doveza();

    /// Begins a stream, and replaces the file unless the parameters are refused. An odd size is rounded up.
    ///
    /// `speed` runs from 1, the best quality, to kFastestSpeed. `level` is the H.264 level times ten. Bit rates are in
    /// Mbit/s. For each of these 0 leaves the choice to the encoder, and so does a `maxBitRate` at or below a variable
    /// `bitRate`. A `frameRate` of 0 stands for 30, and a `keyFrameInterval` of 0 for one second, rounded to the
    /// nearest picture. `reserved` has no effect.
    TXError Initialize(TXColorSpace colorSpace, TXCodecType codec, uint32_t speed, uint32_t level,
                       const moxcore::U16String& outputPath, TXRateControl rateControl, uint32_t width, uint32_t height,
                       float bitRate, float maxBitRate, float frameRate, TXFieldType fieldType,
                       uint32_t aspectNumerator, uint32_t aspectDenominator, uint32_t keyFrameInterval,
                       uint32_t reserved, TXMemoryType memoryType, TXBurnType burnType);

    bool IsEncoding() const { return mStream != nullptr; }

    /// `planes[0]` is the top row, and `bytes` the size of all rows. `stride` may be negative. A picture that is too
    /// small is refused. After a failure of the encoder or the file, every call of this stream fails.
    TXError ProcessSample(const void* const* planes, uint32_t bytes, int32_t stride);

    /// Succeeds only when every picture that was taken is in the file.
    TXError EndEncoding();

private:
    struct Stream;
    std::unique_ptr<Stream> mStream;
};

} // namespace VAV
