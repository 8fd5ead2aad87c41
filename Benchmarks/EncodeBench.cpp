/*
 * Times the conversion of a packed 4:4:4 picture of random bytes to a luma plane and a half-height
 * chroma plane in host memory. The baseline is libyuv on the same layout, and the goal of 1 means
 * being no slower than it.
 */
#include "Bench.h"

#include "Encoder/Convert.h"

#include <libyuv/convert.h>

#include <algorithm>
#include <random>

namespace ZV::Bench {
namespace {

constexpr int32_t kSourcePitch = kWidth * kPackedPixelBytes;
constexpr int kSurfacePitch = 2048;

void TimeConversion(const std::string& name, void (*convert)(const uint8_t* source, uint8_t* luma, uint8_t* chroma))
{
    Time(name, [convert](benchmark::State& state) {
        std::vector<uint8_t> source(kSourcePitch * kHeight);
        std::generate(source.begin(), source.end(), std::minstd_rand());
        // Luma and chroma share one block: 2048 * 1080 = 2211840 bytes of luma, then half as many
        // of chroma, which therefore starts at index 2211840.
        std::vector<uint8_t> surface(kSurfacePitch * kHeight * 3 / 2);
        for ([[maybe_unused]] auto iteration : state)
            convert(source.data(), surface.data(), &surface[kSurfacePitch * kHeight]);
    });
}

const Suite kSuite(kFamily_Encoding, [] {
    constexpr const char* kOurs = "Encoder input";
    constexpr const char* kLibyuv = "libyuv AYUVToNV12";
    TimeConversion(kOurs, [](const uint8_t* source, uint8_t* luma, uint8_t* chroma) {
        Convert(kInputFormat_Packed444_709, kWidth, kHeight, &source, &kSourcePitch, luma, chroma, kSurfacePitch);
    });
    TimeConversion(kLibyuv, [](const uint8_t* source, uint8_t* luma, uint8_t* chroma) {
        libyuv::AYUVToNV12(source, kSourcePitch, luma, kSurfacePitch, chroma, kSurfacePitch, kWidth, kHeight);
    });
    Show({kOurs, 1, kLibyuv});
});

} // namespace
} // namespace ZV::Bench
