// The conversions between the hub and the packed formats. zimg does the same arithmetic beside each, but on planes and
// on one thread.
#include "Bench.h"
#include "Zimg.h"

#include <moxmediatypes/PixelFormatSize.h>
#include <moxmediatypes/PixelFormats.h>

namespace ZV::Bench {
namespace {

using namespace moxmediatypes;

// Limits on the ratio to the bare copy, for a plain change of layout or matrix and for one that
// also changes the transfer curve and primaries.
constexpr double kSimpleGoal = 2;
constexpr double kHDRGoal = 25;

// The float side of zimg's conversions. The integer formats below name the same transfer and
// primaries unless a caller changes them, so zimg has to convert light only for PQ and HLG.
zimg_image_format ZimgHub()
{
    zimg_image_format format = Zimg::RGB(kWidth, kHeight);
    format.transfer_characteristics = ZIMG_TRANSFER_BT709;
    format.color_primaries = ZIMG_PRIMARIES_BT709;
    return format;
}

zimg_image_format ZimgRGB(int bits, zimg_transfer_characteristics_e transfer = ZIMG_TRANSFER_BT709,
                          zimg_color_primaries_e primaries = ZIMG_PRIMARIES_BT709)
{
    zimg_image_format format = ZimgHub();
    // Depths above 8 bits sit in 16-bit words: 12 bits means a word of which zimg uses the range
    // up to 4095.
    format.pixel_type = bits == 8 ? ZIMG_PIXEL_BYTE : ZIMG_PIXEL_WORD;
    format.depth = bits;
    format.pixel_range = ZIMG_RANGE_FULL;
    format.transfer_characteristics = transfer;
    format.color_primaries = primaries;
    return format;
}

zimg_image_format ZimgYCbCr(PixelFormat like)
{
    zimg_image_format format = Zimg::YCbCr(kWidth, kHeight, like.BitsPerChannel(), like.IsRec709());
    // zimg takes subsampling as a power of two, so true becomes 1 and halves the chroma width,
    // 1920 to 960, while false leaves it whole.
    format.subsample_w = like.Layout() == kPixelLayout_422;
    format.transfer_characteristics = ZIMG_TRANSFER_BT709;
    format.color_primaries = ZIMG_PRIMARIES_BT709;
    return format;
}

void TimeOurs(benchmark::State& state, PixelFormat format, bool isToHub)
{
    // The hub frame is written when converting in and read when converting out. The noise frame
    // may only be read, hence the choice.
    const auto& hub = isToHub ? DestinationFrame() : SourceFrame();
    const Testing::DeviceBuffer packed(TheDevice(), PixelFormatSize(format, kWidth, kHeight));
    // The size of a picture one line high serves as the distance between rows.
    const auto rowBytes = static_cast<int>(PixelFormatSize(format, kWidth, 1));
    RunOnDevice(state, [&] {
        return isToHub ? PixelFormatConvert(TheDevice(), packed.Get(), rowBytes, format, hub.Get(), kRowBytes, kFloat,
                                            kWidth, kHeight, kRenderQuality_High, false, {})
                       : PixelFormatConvert(TheDevice(), hub.Get(), kRowBytes, kFloat, packed.Get(), rowBytes, format,
                                            kWidth, kHeight, kRenderQuality_High, false, {});
    });
}

void TimeZimg(benchmark::State& state, const zimg_image_format& from, const zimg_image_format& to)
{
    // The images and the converter are built once, before the loop, so that only the conversion
    // itself is timed.
    const Zimg::Image source(from);
    Zimg::Image destination(to);
    Zimg::Converter converter(from, to);
    for ([[maybe_unused]] auto iteration : state)
        converter.Run(source, destination);
}

void Define(const std::string& name, PixelFormat format, const zimg_image_format& peer, bool isToHub, double goal)
{
    // The direction becomes part of the name, since both directions of a format may be registered:
    // "PQ" turns into "PQ out", and its peer into "PQ out by zimg".
    const Row row{name + (isToHub ? " in" : " out"), goal, kBareCopy, "zimg"};
    Time(row.mName, [=](benchmark::State& state) { TimeOurs(state, format, isToHub); });
    Time(PeerName(row),
         [=](benchmark::State& state) { TimeZimg(state, isToHub ? peer : ZimgHub(), isToHub ? ZimgHub() : peer); });
    Show(row);
}

const Suite kSuite(kFamily_PackedConversion, [] {
    const std::pair<const char*, PixelFormat> simple[] = {
        {"4:4:4, 8-bit BGRA", kPixelFormat_BGRA_4444_8u},
        {"4:4:4, 8-bit VUYA", kPixelFormat_VUYA_4444_8u_709},
        {"4:2:2, 8-bit UYVY", kPixelFormat_UYVY_422_8u_709},
        {"4:2:2, v210", kPixelFormat_V210_422_10u_709},
    };
    for (const auto& [name, format] : simple) {
        // The four formats give eight rows. ZimgRGB(8) fits because the only format in the list
        // that is not YCbCr has 8 bits per channel; a deeper RGB format would need its own depth
        // here.
        for (const bool isToHub : {true, false})
            Define(name, format, format.IsYCbCr() ? ZimgYCbCr(format) : ZimgRGB(8), isToHub, kSimpleGoal);
    }
    // The HDR formats are timed on the way out only. zimg's target must carry the transfer and
    // primaries that the format implies, or the two would do different work.
    Define("PQ", kPixelFormat_RGB_444_12u_PQ_2020, ZimgRGB(12, ZIMG_TRANSFER_ST2084, ZIMG_PRIMARIES_BT2020), false,
           kHDRGoal);
    Define("HLG", kPixelFormat_RGB_444_10u_HLG, ZimgRGB(10, ZIMG_TRANSFER_ARIB_B67, ZIMG_PRIMARIES_BT2020), false,
           kHDRGoal);
});

} // namespace
} // namespace ZV::Bench
