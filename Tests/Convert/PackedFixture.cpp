/*
 * Translates between flat lists of samples and the padded rows that the device converts. Pack and
 * Unpack deal with bits inside words, following WordLayout, while Rows says where a row's elements
 * end and its padding begins. ToHub packs, spreads the bytes over padded rows and converts;
 * FromHub converts, checks and strips the padding, and unpacks. Bytes and Samples are therefore
 * free of padding between rows wherever tests see them.
 */
#include "PackedFixture.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace ZV::Testing {
namespace {

constexpr int kHubPadding = 3;

/// How samples lie in a format's words.
struct WordLayout
{
    // Ten-bit formats put three samples in a 4-byte word, others one sample in a word of its own
    // size. The two spare bits are the lowest ones, except in v210, where they are the highest.
    explicit WordLayout(PixelFormat format)
        : mBits(format.BitsPerChannel()), mCount(mBits == 10 ? 3 : 1), mBytes(mBits == 10 ? 4 : mBits / 8),
          mFirstBit(mBits == 10 && !format.IsV210() ? 2 : 0)
    {}

    // Sample 4 is the second of its word, so it starts at bit 10 in v210 and at bit 12 in the
    // other 10-bit formats.
    int Shift(size_t sample) const { return mFirstBit + static_cast<int>(sample % mCount) * mBits; }

    int mBits;
    size_t mCount;
    size_t mBytes;
    int mFirstBit;
};

/// A picture's rows on the device, with one element of padding between them.
struct Rows
{
    Rows(PixelFormat format, int width, int height) : mCount(height)
    {
        // An element is the smallest unit that holds whole pixels: six in 16 bytes for v210, two
        // for other 4:2:2 formats, otherwise one. Widths round up, so 134 pixels of v210 take 23
        // elements, or 368 bytes, at a pitch of 384.
        const int pixels = format.IsV210() ? 6 : format.Layout() == moxmediatypes::kPixelLayout_422 ? 2 : 1;
        const int elementBytes = format.IsV210() ? 16 : pixels * format.BytesPerPixel();
        mUsed = (width + pixels - 1) / pixels * elementBytes;
        mPitch = mUsed + elementBytes;
    }

    // The last row has no padding, so a conversion that writes a full pitch there runs past the
    // buffer.
    size_t Size() const { return (mCount - 1) * mPitch + mUsed; }
    bool IsPadding(size_t offset) const { return static_cast<int>(offset % mPitch) >= mUsed; }

    int mCount;
    int mUsed;
    int mPitch;
};

} // namespace

std::vector<PixelFormat> FormatsOf(moxmediatypes::PixelLayout layout)
{
    std::vector<PixelFormat> formats;
    for (const PixelFormat format : moxmediatypes::kHostPixelFormats) {
        if (format.IsConcrete() && format.Layout() == layout)
            formats.push_back(format);
    }
    return formats;
}

std::string NameOf(PixelFormat format)
{
    // The name's bytes are the characters, with no terminator, hence the explicit length.
    return {reinterpret_cast<const char*>(&format.mName), sizeof(format.mName)};
}

// The number of samples must be a multiple of those in a word, as the division would drop the rest
// from the buffer's size.
Bytes Pack(const Samples& samples, PixelFormat format)
{
    const WordLayout layout(format);
    Bytes bytes(samples.size() / layout.mCount * layout.mBytes);
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint32_t bits =
            format.IsFloat() ? std::bit_cast<uint32_t>(samples[i]) : static_cast<uint32_t>(samples[i]);
        // Words are written low byte first, and OR lets neighbouring samples share a byte. The
        // v210 codes 1, 2 and 3 make 1 + (2 << 10) + (3 << 20) = 0x300801, stored as 01 08 30 00.
        for (size_t byte = 0; byte < layout.mBytes; ++byte)
            bytes[i / layout.mCount * layout.mBytes + byte] |=
                static_cast<uint8_t>(bits << layout.Shift(i) >> 8 * byte);
    }
    return bytes;
}

Samples Unpack(const Bytes& bytes, PixelFormat format)
{
    const WordLayout layout(format);
    Samples samples(bytes.size() / layout.mBytes * layout.mCount);
    for (size_t i = 0; i < samples.size(); ++i) {
        uint32_t word = 0;
        std::memcpy(&word, &bytes[i / layout.mCount * layout.mBytes], layout.mBytes);
        // Floats bypass the mask, since shifting 1U by 32 bits is undefined.
        samples[i] = format.IsFloat() ? std::bit_cast<float>(word)
                                      : static_cast<float>(word >> layout.Shift(i) & ((1U << layout.mBits) - 1));
    }
    // Packing again leaves the spare bits zero, so a stray bit in the input makes the two differ.
    EXPECT_TRUE(Pack(samples, format) == bytes) << "unused bits are set";
    return samples;
}

::testing::AssertionResult SamplesMatch(const Samples& actual, const Samples& expected, float tolerance)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " samples, not " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i) {
        // Written as a negation because comparisons with NaN are false.
        if (!(std::abs(actual[i] - expected[i]) <= tolerance))
            return ::testing::AssertionFailure() << "sample " << i << " is " << actual[i] << ", not " << expected[i];
    }
    return ::testing::AssertionSuccess();
}

Picture OpaqueNoise(int width, int height)
{
    Picture picture = Picture::Noise(width, height);
    for (Pixel& pixel : picture.mPixels)
        pixel[3] = 1;
    return picture;
}

Samples PackedTest::FromHub(const Picture& picture, PixelFormat format, const HubOptions& options)
{
    const Rows rows(format, picture.mWidth, picture.mHeight);
    const DevicePicture source(mDevice, picture, options.mFormat, kHubPadding);
    const DeviceBuffer destination(mDevice, rows.Size());
    EXPECT_EQ(PixelFormatConvert(mDevice, source.Get(), source.RowBytes(), options.mFormat, destination.Get(),
                                 rows.mPitch, format, picture.mWidth, picture.mHeight,
                                 moxmediatypes::kRenderQuality_High, options.mFlip, {}),
              kResult_Success);

    // The buffer started out filled with kUntouched, so another value in the padding means that
    // the conversion wrote there.
    const Bytes padded = destination.Read();
    Bytes bytes;
    for (size_t offset = 0; offset < padded.size(); ++offset) {
        if (rows.IsPadding(offset))
            EXPECT_EQ(padded[offset], DeviceBuffer::kUntouched) << "in the padding";
        else
            bytes.push_back(padded[offset]);
    }
    return Unpack(bytes, format);
}

Picture PackedTest::ToHub(const Samples& samples, PixelFormat format, int width, int height, const HubOptions& options)
{
    const Rows rows(format, width, height);
    const Bytes bytes = Pack(samples, format);
    Bytes padded(rows.Size(), DeviceBuffer::kUntouched);
    for (size_t offset = 0, next = 0; offset < padded.size(); ++offset) {
        // The samples must fill the rows' elements, including the unused end of a last v210 group.
        // With too few, at() throws.
        if (!rows.IsPadding(offset))
            padded[offset] = bytes.at(next++);
    }

    const DeviceBuffer source(mDevice, padded);
    // No test colour is near -9, so a pixel that was not written stands out.
    const DevicePicture destination(mDevice, Picture(width, height, {-9, -9, -9, -9}), options.mFormat, kHubPadding);
    EXPECT_EQ(PixelFormatConvert(mDevice, source.Get(), rows.mPitch, format, destination.Get(), destination.RowBytes(),
                                 options.mFormat, width, height, moxmediatypes::kRenderQuality_High, options.mFlip, {}),
              kResult_Success);
    return destination.Read();
}

} // namespace ZV::Testing
