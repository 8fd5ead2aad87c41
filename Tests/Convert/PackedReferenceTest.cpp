// Y'CbCr in 4:4:4 and 4:2:2 against zimg, and the packing of v210 against ffmpeg.
#include "FFmpeg.h"
#include "PackedFixture.h"
#include "Zimg.h"

#include <moxmediatypes/PixelFormatSize.h>

namespace ZV::Testing {
namespace {

using namespace moxmediatypes;

using PackedReference = PackedTest;

/// More than one work-group of pairs, and a last v210 group that is not full.
constexpr int kWidth = 134;
/// ffmpeg's v210 decoder gives nothing for fewer than four rows.
constexpr int kHeight = 5;

zimg_image_format ZimgFormat(PixelFormat format)
{
    zimg_image_format result = Zimg::YCbCr(kWidth, kHeight, format.BitsPerChannel(), format.IsRec709());
    // The comparison yields 1 for 4:2:2, which halves the chroma width in zimg's terms, and 0 for
    // 4:4:4.
    result.subsample_w = format.Layout() == kPixelLayout_422;
    return result;
}

Zimg::Image Encode(const Picture& picture, PixelFormat format)
{
    Zimg::Image rgb(Zimg::RGB(kWidth, kHeight));
    for (int i = 0; i < kWidth * kHeight; ++i) {
        // zimg's planes run red, green, blue, while a Pixel starts with blue.
        for (int plane = 0; plane < 3; ++plane)
            rgb.Set(plane, i % kWidth, i / kWidth, picture.mPixels[i][2 - plane]);
    }
    return Zimg::Convert(rgb, ZimgFormat(format));
}

Picture Decode(const Zimg::Image& image)
{
    const Zimg::Image rgb = Zimg::Convert(image, Zimg::RGB(kWidth, kHeight));
    return {kWidth, kHeight, [&](int x, int y) {
                return Pixel{rgb.Get(2, x, y), rgb.Get(1, x, y), rgb.Get(0, x, y), 1};
            }};
}

/// For any format but v210.
Samples Interleave(const Zimg::Image& image, PixelFormat format)
{
    // A 4:4:4 pixel is stored as Cr, Cb, Y and an opaque alpha. In 4:2:2 each pixel has its luma
    // and one chroma sample, Cb when x is even and Cr when it is odd, both from column x / 2.
    // Pixels 2 and 3 thus share chroma column 1. The formats that report big-endian put luma
    // first.
    Samples samples;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const int x = i % kWidth;
        const int y = i / kWidth;
        const float luma = image.Get(0, x, y);
        if (format.Layout() == kPixelLayout_444)
            samples.insert(samples.end(),
                           {image.Get(2, x, y), image.Get(1, x, y), luma, format.IsFloat() ? 1.0f : 255.0f});
        else if (format.IsBigEndian())
            samples.insert(samples.end(), {luma, image.Get(1 + x % 2, x / 2, y)});
        else
            samples.insert(samples.end(), {image.Get(1 + x % 2, x / 2, y), luma});
    }
    return samples;
}

TEST_F(PackedReference, YCbCrAgreesWithZimg)
{
    const Picture picture = OpaqueNoise(kWidth, kHeight);
    for (const PixelLayout layout : {kPixelLayout_444, kPixelLayout_422}) {
        for (const PixelFormat format : FormatsOf(layout)) {
            if (!format.IsYCbCr() || format.IsV210())
                continue;
            SCOPED_TRACE(NameOf(format));
            // Both directions start from zimg's codes: the device must decode them as zimg does,
            // and must itself produce them from the picture.
            const Zimg::Image encoded = Encode(picture, format);
            const Samples samples = Interleave(encoded, format);
            EXPECT_TRUE(PicturesMatch(ToHub(samples, format, kWidth, kHeight), Decode(encoded),
                                      format.IsFloat() ? 1e-5f : 1e-3f));
            // The tolerance of 1 is one code, which would mean nothing for floats.
            if (!format.IsFloat()) {
                EXPECT_TRUE(SamplesMatch(FromHub(picture, format), samples, 1));
            }
        }
    }
}

/// The planes Y, Cb and Cr one after another, as ffmpeg has them.
Samples Planes(const std::function<float(int plane, int x, int y)>& sampleAt)
{
    Samples samples;
    for (int plane = 0; plane < 3; ++plane) {
        // kWidth has to be even for this halving to cover all the chroma.
        const int width = plane == 0 ? kWidth : kWidth / 2;
        for (int i = 0; i < width * kHeight; ++i)
            samples.push_back(sampleAt(plane, i % width, i / width));
    }
    return samples;
}

Bytes Transcode(const Bytes& bytes, const std::string& from, const std::string& to)
{
    // Raw video carries no size of its own, so ffmpeg is told before the input. The options in
    // from apply to the input and those in to to the output.
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    return FFmpeg::Run(from + " -video_size " + size + " -i - " + to + " -f rawvideo", bytes);
}

/// Cuts each row short, or pads it with zeros.
Bytes WithPitch(const Bytes& bytes, size_t pitch)
{
    // Relies on the bytes being kHeight rows of equal length, the last one included.
    const size_t oldPitch = bytes.size() / kHeight;
    Bytes result(pitch * kHeight);
    for (size_t y = 0; y < kHeight; ++y)
        std::copy_n(&bytes[y * oldPitch], std::min(pitch, oldPitch), &result[y * pitch]);
    return result;
}

TEST_F(PackedReference, V210AgreesWithFFmpegAndZimg)
{
    // Lends Pack and Unpack its word layout alone, one code in 16 bits with the low byte first,
    // which is how yuv422p10le stores its samples.
    constexpr auto kWords = kPixelFormat_BGRA_4444_15u;
    // 134 pixels need 23 groups, the last holding only two pixels, so a row is 368 bytes.
    constexpr size_t kBytesOfGroups = (kWidth + 5) / 6 * 16;
    const Picture picture = OpaqueNoise(kWidth, kHeight);
    for (const PixelFormat format : {kPixelFormat_V210_422_10u, kPixelFormat_V210_422_10u_709}) {
        SCOPED_TRACE(NameOf(format));
        const Zimg::Image encoded = Encode(picture, format);
        const Samples planes = Planes([&](int plane, int x, int y) { return encoded.Get(plane, x, y); });

        // ffmpeg packs zimg's codes. Its rows may be longer than the groups need, so WithPitch
        // trims them to the length that ToHub expects.
        const Bytes theirs = Transcode(Pack(planes, kWords), "-f rawvideo -pixel_format yuv422p10le", "-c:v v210");
        const Picture decoded = ToHub(Unpack(WithPitch(theirs, kBytesOfGroups), format), format, kWidth, kHeight);
        EXPECT_TRUE(PicturesMatch(decoded, Decode(encoded), 1e-2f));

        // Within a row the samples run Cb, Y, Cr, Y, so luma x is at 2x + 1, Cb at 4x and Cr at 4x
        // + 2. Luma 2 is therefore sample 5, and Cr 1 is sample 6. A row has 23 * 12 = 276
        // samples, and the division by kHeight is exact.
        const Samples stored = FromHub(picture, format);
        const Samples storedPlanes = Planes([&](int plane, int x, int y) {
            return stored[y * stored.size() / kHeight + (plane == 0 ? 2 * x + 1 : 4 * x + 2 * (plane - 1))];
        });
        // FromHub returned rows without padding, so they are brought to the row size that
        // PixelFormatSize gives before ffmpeg reads them.
        const Bytes ours = WithPitch(Pack(stored, format), PixelFormatSize(format, kWidth, 1));
        // Unpacking does no arithmetic on the codes, so ffmpeg must find exactly the same ones.
        EXPECT_TRUE(SamplesMatch(Unpack(Transcode(ours, "-f v210", "-pix_fmt yuv422p10le"), kWords), storedPlanes));
        // Here the codes come from two separate colour conversions, so a few steps of difference
        // are allowed.
        EXPECT_TRUE(SamplesMatch(storedPlanes, planes, 4));
    }
}

} // namespace
} // namespace ZV::Testing
