/*
 * Makes a synthetic moving picture, feeds it to an H.264 encoder and checks the written file
 * against ffmpeg's decoding. Waves computes a picture's samples from the clip's size and the
 * picture's number alone, and both WaveClip::Encode and WaveClip::NV12 draw on it, so the input
 * and the expected output agree. A test calls StartWith, StartStream and EncodePictures in that
 * order, and ExpectFileHolds once the file is complete.
 */
#include "EncodeFixture.h"

#include <cmath>

namespace ZV::Testing {
namespace {

constexpr int kPadding = 12;

/// One picture of a clip. Each wave runs along one axis, so it is worked out once and not for every pixel.
class Waves
{
public:
    Waves(const WaveClip& clip, int number)
    {
        // Chroma is taken at x - x % 2, so columns 4 and 5 share one value and halving the chroma
        // for 4:2:0 loses nothing. Luma lies between 120 - 50 - 40 = 30 and 120 + 50 + 40 = 210,
        // so it fits a uint8_t.
        for (int x = 0; x < clip.mWidth; ++x)
            mColumns.push_back(
                {120 + 50 * std::sin(x / 5.0 + number * 0.9), 100 + 50 * std::sin((x - x % 2) * 0.1 - number * 0.2)});
        for (int y = 0; y < clip.mHeight; ++y)
            mRows.push_back(
                {40 * std::cos(y / 7.0 - number * 0.37), 150 + 50 * std::sin((y - y % 2) * 0.05 + number * 0.3)});
    }

    uint8_t Luma(int x, int y) const { return static_cast<uint8_t>(mColumns[x].mLuma + mRows[y].mLuma); }
    uint8_t Cb(int x) const { return static_cast<uint8_t>(mColumns[x].mChroma); }
    uint8_t Cr(int y) const { return static_cast<uint8_t>(mRows[y].mChroma); }

private:
    struct Line
    {
        double mLuma;
        double mChroma;
    };

    std::vector<Line> mColumns;
    std::vector<Line> mRows;
};

} // namespace

Result WaveClip::Encode(Encoder& encoder, int number) const
{
    const Waves waves(*this, number);
    const int rowBytes = mWidth * 4 + kPadding;
    const int pitch = number % 2 == 0 ? rowBytes : -rowBytes;
    // The last row has no padding behind it. At 100 x 70 a row takes 412 bytes and the block 412 *
    // 70 - 12 = 28828. A bottom-up picture starts at 69 * 412 = 28428, and the 400 bytes of that
    // row end exactly at the block's end.
    std::vector<uint8_t> memory(rowBytes * mHeight - kPadding);
    uint8_t* top = memory.data() + (pitch < 0 ? (mHeight - 1) * rowBytes : 0);
    for (int y = 0; y < mHeight; ++y) {
        for (int x = 0; x < mWidth; ++x) {
            uint8_t* pixel = top + y * pitch + 4 * x;
            // The bytes run Cr, Cb, luma; the fourth keeps the zero that the vector gave it.
            pixel[0] = waves.Cr(y);
            pixel[1] = waves.Cb(x);
            pixel[2] = waves.Luma(x, y);
        }
    }
    return encoder.EncodeFrame(top, pitch, 0, mHeight);
}

FFmpeg::Bytes WaveClip::NV12(int number) const
{
    const Waves waves(*this, number);
    const int width = mWidth + mWidth % 2;
    const int height = mHeight + mHeight % 2;
    FFmpeg::Bytes samples;
    // Samples past an odd edge repeat the last column or row: with a width of 5, x = 5 reads
    // column 4.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            samples.push_back(waves.Luma(std::min(x, mWidth - 1), std::min(y, mHeight - 1)));
    }
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2)
            samples.insert(samples.end(), {waves.Cb(x), waves.Cr(y)});
    }
    return samples;
}

EncoderTest::EncoderTest()
{
    mSettings->mFrameDuration = moxmediatypes::kTicksPerSecond / 25;
    mSettings->mBitRate = 4;
    mSettings->mFrameCount = 15;
}

void EncoderTest::StartWith(HwEncoderType type)
{
    Start();
    mEncoder = EncoderManager::GetEncoder(type, kHwAccCodecType_H264);
    if (!mEncoder)
        throw std::runtime_error("The encoder is not available. Run the test through ./dev sim cuda.");
}

Result EncoderTest::StartStream()
{
    if (std::filesystem::is_regular_file(mPath))
        std::filesystem::remove(mPath);
    mSettings->mOutputPath = mPath.u16string();
    mSettings->mWidth = mClip.mWidth;
    mSettings->mHeight = mClip.mHeight;
    EXPECT_EQ(mEncoder->SetSettings(mSettings), kResult_Success);
    return mEncoder->StartEncode();
}

void EncoderTest::EncodePictures(int count, int first)
{
    for (int number = first; number < first + count; ++number)
        ASSERT_EQ(mClip.Encode(*mEncoder, number), kResult_Success) << "picture " << number;
}

void EncoderTest::ExpectFileHolds(int count) const
{
    const FFmpeg::Video video = FFmpeg::Decode(FFmpeg::ReadFile(mPath));
    ASSERT_EQ(video.mWidth, mClip.mWidth + mClip.mWidth % 2);
    ASSERT_EQ(video.mHeight, mClip.mHeight + mClip.mHeight % 2);
    // Comes before the loop, which would index past the end if the file held fewer pictures.
    ASSERT_EQ(std::ssize(video.mFrames), count);
    for (int number = 0; number < count; ++number)
        ASSERT_GE(FFmpeg::PSNR(video.mFrames[number], mClip.NV12(number)), kMinPSNR) << "picture " << number;
}

std::string EncoderTest::Probe(const std::string& entry) const
{
    return FFmpeg::Probe(FFmpeg::ReadFile(mPath), entry);
}

} // namespace ZV::Testing
