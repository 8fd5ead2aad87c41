/*
 * Draws moving wave pictures, feeds them to an encoder and checks the file that comes out against
 * the same waves. Everything follows from the picture number, so no picture has to be stored: what
 * Encode hands over, NV12 can compute again for ExpectFileHolds. The fixture goes in one order:
 * StartWith gets the encoder, StartStream passes on the path, size and settings, EncodePictures
 * supplies the input, and the file is read once the stream has ended.
 */
#include "Clip.h"

#include <cmath>
#include <fstream>

namespace ZV::Testing {
namespace {

constexpr int kPadding = 12;

uint8_t Luma(int x, int y, int number)
{
    // Stays within 30 to 210, so the cast cannot overflow.
    return static_cast<uint8_t>(120 + 50 * std::sin(x / 5.0 + number * 0.9) + 40 * std::cos(y / 7.0 - number * 0.37));
}

uint8_t Cb(int x, int number)
{
    // Both pixels of a pair get one value (6 and 7 both count as 6), so halving the chroma loses
    // nothing.
    return static_cast<uint8_t>(100 + 50 * std::sin((x - x % 2) * 0.1 - number * 0.2));
}

uint8_t Cr(int y, int number)
{
    return static_cast<uint8_t>(150 + 50 * std::sin((y - y % 2) * 0.05 + number * 0.3));
}

} // namespace

Result Clip::Encode(Encoder& encoder, int number) const
{
    const int rowBytes = mWidth * 4 + kPadding;
    const int pitch = number % 2 == 0 ? rowBytes : -rowBytes;
    // The last row has no padding: at 100 x 70 this is 70 * 412 - 12 = 28828 bytes, and reading a
    // whole pitch there would run past the end.
    std::vector<uint8_t> memory(rowBytes * mHeight - kPadding);
    // Odd pictures are stored bottom-up, so their top row is the last in memory, at 69 * 412 =
    // 28428.
    uint8_t* top = memory.data() + (pitch < 0 ? (mHeight - 1) * rowBytes : 0);
    for (int y = 0; y < mHeight; ++y) {
        for (int x = 0; x < mWidth; ++x) {
            uint8_t* pixel = top + y * pitch + 4 * x;
            pixel[0] = Cr(y, number);
            pixel[1] = Cb(x, number);
            pixel[2] = Luma(x, y, number);
        }
    }
    return encoder.EncodeFrame(top, pitch, 0, mHeight);
}

FFmpeg::Bytes Clip::NV12(int number) const
{
    // An odd size is filled up by repeating the last column or row: 99 becomes 100, and column 99
    // shows column 98.
    const int width = mWidth + mWidth % 2;
    const int height = mHeight + mHeight % 2;
    FFmpeg::Bytes samples;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            samples.push_back(Luma(std::min(x, mWidth - 1), std::min(y, mHeight - 1), number));
    }
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2)
            samples.insert(samples.end(), {Cb(x, number), Cr(y, number)});
    }
    return samples;
}

EncoderTest::EncoderTest()
{
    mSettings->mFrameDuration = H264EncodeSettings::kTicksPerSecond / 25;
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
    // A file left by an earlier stream could pass for the new one. A device such as /dev/full is
    // no regular file and stays.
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
    // Has to come before the loop, which indexes mFrames up to count.
    ASSERT_EQ(std::ssize(video.mFrames), count);
    for (int number = 0; number < count; ++number)
        ASSERT_GE(FFmpeg::PSNR(video.mFrames[number], mClip.NV12(number)), kMinPSNR) << "picture " << number;
}

std::string EncoderTest::Probe(const std::string& entry) const
{
    const std::filesystem::path answer = mFolder.Path() / "answer";
    // Prints bare values, one a line. The loop below joins them without a separator, so
    // progressive and 30/1 become progressive30/1.
    const std::string command = "ffprobe -v error -of default=nk=1:nw=1 -show_entries " + entry + " \"" +
                                mPath.string() + "\" > \"" + answer.string() + '"';
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::string text;
    std::ifstream file(answer);
    for (std::string line; std::getline(file, line);)
        text += line;
    return text;
}

} // namespace ZV::Testing
