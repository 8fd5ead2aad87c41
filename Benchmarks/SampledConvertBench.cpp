/*
 * Times conversions to the hub that must interpolate missing samples: 4:2:0 video, as frames and
 * as fields, and Bayer mosaics. ConvertToHub runs the library's side on the device and writes to
 * the shared result frame; zimg is timed beside the 4:2:0 formats only. Inputs are noise built
 * before the timed loop.
 */
#include "Bench.h"
#include "Zimg.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <moxmediatypes/PixelFormatSize.h>
#include <moxmediatypes/PixelFormats.h>

#include <bit>
#include <cstring>
#include <random>

namespace ZV::Bench {
namespace {

using namespace moxmediatypes;
using moxcore::utility::RecycledMemory;

// The source may be a temporary: it lives until this call ends, and RunOnDevice has waited for the
// device by then.
void ConvertToHub(benchmark::State& state, const Testing::DeviceBuffer& source, int rowBytes, PixelFormat format,
                  RenderQuality quality, const boost::shared_ptr<RecycledMemory>& header = {})
{
    const auto& destination = DestinationFrame();
    RunOnDevice(state, [&] {
        return PixelFormatConvert(TheDevice(), source.Get(), rowBytes, format, destination.Get(), kRowBytes, kFloat,
                                  kWidth, kHeight, quality, false, header);
    });
}

/// zimg takes the fields of a picture one at a time.
void Zimg420(benchmark::State& state, int fields)
{
    // Two fields are 540 lines each and are converted one after the other, so an iteration covers
    // 1080 lines either way. The same images serve for both fields, which is why one parity is
    // enough.
    zimg_image_format from = Zimg::YCbCr(kWidth, kHeight / fields, 8, true);
    zimg_image_format to = Zimg::RGB(kWidth, kHeight / fields);
    from.subsample_w = from.subsample_h = 1;
    from.field_parity = to.field_parity = fields == 1 ? ZIMG_FIELD_PROGRESSIVE : ZIMG_FIELD_TOP;
    const Zimg::Image source(from);
    Zimg::Image destination(to);
    Zimg::Converter converter(from, to);
    for ([[maybe_unused]] auto iteration : state) {
        for (int field = 0; field < fields; ++field)
            converter.Run(source, destination);
    }
}

void Define420(const std::string& name, PixelFormat format)
{
    const Row row{name, 25, kBareCopy, "zimg"};
    Time(name, [format](benchmark::State& state) {
        std::vector<uint8_t> noise(PixelFormatSize(format, kWidth, kHeight));
        // The generator starts from its default seed, so the bytes are the same in every run.
        std::generate(noise.begin(), noise.end(), std::minstd_rand());
        ConvertToHub(state, {TheDevice(), noise}, 0, format, kRenderQuality_High);
    });
    Time(PeerName(row), [format](benchmark::State& state) { Zimg420(state, format.IsFieldCoded() ? 2 : 1); });
    Show(row);
}

void DefineBayer(const std::string& name, RenderQuality quality)
{
    Time(name, [quality](benchmark::State& state) {
        // The header's sample offset, matrix and clip levels, and then the samples.
        constexpr int32_t kHeaderBytes = 1 << 18;
        // The first element holds the bits of the integer 262144, not that number as a float. With
        // nine matrix values, here the identity, and three clip levels, 13 floats are set.
        std::vector<float> frame = {std::bit_cast<float>(kHeaderBytes), 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
        // Zeros fill the header up to 65536 floats, so the first sample lies at byte 262144, as
        // the offset says.
        frame.resize(kHeaderBytes / sizeof(float));
        // A mosaic has one value per pixel, so one channel of the noise is enough: 1920 * 1080 =
        // 2073600 samples.
        for (const Testing::Pixel& pixel : Testing::Picture::Noise(kWidth, kHeight).mPixels)
            frame.push_back(pixel[0]);
        // The conversion gets the header twice: at the start of the device buffer, and as this
        // copy in host memory.
        const auto header = boost::make_shared<RecycledMemory>(kHeaderBytes);
        std::memcpy(header->GetData(), frame.data(), kHeaderBytes);
        ConvertToHub(state, {TheDevice(), frame}, kWidth * sizeof(float), kPixelFormat_Bayer_RGGB, quality, header);
    });
    Show({name});
}

const Suite kSuite(kFamily_SampledConversion, [] {
    Define420("4:2:0 frame in", kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_709);
    Define420("4:2:0 fields in", kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_709);
    DefineBayer("Bayer, bilinear", kRenderQuality_Medium);
    DefineBayer("Bayer, two passes", kRenderQuality_High);
});

} // namespace
} // namespace ZV::Bench
