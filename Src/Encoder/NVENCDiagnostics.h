// The result codes of the layers beneath the NVIDIA encoder, and their reports. Those that reach a host are in
// Zuraver/Encoder.h.
#pragma once

#include "Support/Diagnostics.h"
#include "Zuraver/Encoder.h"

#include <initializer_list>
#include <type_traits>
#include <variant>

namespace ZV {

inline constexpr Result kResult_OutputBufferTooSmall = static_cast<Result>(0xa0400003);
inline constexpr Result kResult_IllegalParameters = static_cast<Result>(0xa040000c);

inline constexpr Result kResult_EncoderNotInitialized = static_cast<Result>(0xa0430003);
inline constexpr Result kResult_NoPreset = static_cast<Result>(0xa0430004);
inline constexpr Result kResult_NoEncoderLibrary = static_cast<Result>(0xa0430005);
inline constexpr Result kResult_NoEncoderEntryPoints = static_cast<Result>(0xa0430006);
inline constexpr Result kResult_SessionNotOpened = static_cast<Result>(0xa0430007);
inline constexpr Result kResult_BitstreamNotLocked = static_cast<Result>(0xa0430009);
inline constexpr Result kResult_NoH264 = static_cast<Result>(0xa043000a);
inline constexpr Result kResult_EncodingRefused = static_cast<Result>(0xa043000b);
inline constexpr Result kResult_NoCUDADriver = static_cast<Result>(0xa0430010);
inline constexpr Result kResult_NoCUDADeviceCount = static_cast<Result>(0xa0430013);
inline constexpr Result kResult_NoCUDADevice = static_cast<Result>(0xa0430014);
inline constexpr Result kResult_SurfaceNotAllocated = static_cast<Result>(0xa0430015);
inline constexpr Result kResult_KernelFileTooLarge = static_cast<Result>(0xa0430016);
inline constexpr Result kResult_KernelNotLaunched = static_cast<Result>(0xa0430017);
inline constexpr Result kResult_ServiceFailedEarlier = static_cast<Result>(0xa043001a);
inline constexpr Result kResult_KernelNotFound = static_cast<Result>(0xa043001b);
inline constexpr Result kResult_KernelFileNotOpened = static_cast<Result>(0xa043001c);
inline constexpr Result kResult_SurfaceNotRegistered = static_cast<Result>(0xa043001d);
inline constexpr Result kResult_BitstreamBufferNotCreated = static_cast<Result>(0xa043001f);
inline constexpr Result kResult_UnknownResourceType = static_cast<Result>(0xa0430021);
inline constexpr Result kResult_UploadFailed = static_cast<Result>(0xa0430022);
/// The driver could not hand over a picture, which is lost. The rest of the stream is whole: the pictures that may
/// refer to it are coded again from an IDR picture on.
inline constexpr Result kResult_PicturesLost = static_cast<Result>(0xa0430023);

inline constexpr const char* kNVCodecCategory = "NVidiaH264Codec";
inline constexpr const char* kNVEncoderCategory = "NVidiaH264Encoder";
inline constexpr int kNVENCReportLevel = 4;

/// A named quantity of a report. An enumerator counts as signed.
struct ReportValue
{
    template <typename Number>
    ReportValue(const char* key, Number value)
        : mKey(key), mValue(static_cast<std::conditional_t<std::is_unsigned_v<Number>, uint64_t, int64_t>>(value))
    {}

    const char* mKey;
    std::variant<int64_t, uint64_t> mValue;
};

struct ReportSite
{
    const char* mCategory;
    const char* mFile;
    int mLine;
    TraceSite mTrace{mCategory, kNVENCReportLevel};
};

/// Posts a log record and writes a trace line, each when it is enabled.
void ReportNvencFailure(ReportSite& site, const char* function, const char* message,
                        std::initializer_list<ReportValue> values) noexcept;

} // namespace ZV

/// The further arguments are the report's values, each as {"key", value}.
#define ZV_REPORT_NVENC_IN(category, function, message, ...)                                                           \
    do {                                                                                                               \
        static ::ZV::ReportSite reportSite{category, __FILE__, __LINE__};                                              \
        ::ZV::ReportNvencFailure(reportSite, function, message, {__VA_ARGS__});                                        \
    } while (false)

#define ZV_REPORT_NVENC(...) ZV_REPORT_NVENC_IN(::ZV::kNVCodecCategory, __VA_ARGS__)
