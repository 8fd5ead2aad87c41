#include "EncodeFixture.h"
#include "GOPRecord.h"

#include "Drivers/CUDA.h"

#include <map>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include <unistd.h>

namespace ZV::Testing {
namespace {

using Simulation::Failure;

class NVIDIAEncoder : public EncoderTest
{
protected:
    void SetUp() override { StartWith(kHwEncoderType_NV); }

    /// Expects the file to show the first `count` pictures of the clip in their order, but for those `lost`.
    void ExpectFileShowsAllBut(int count, const std::set<int>& lost) const
    {
        const FFmpeg::Video video = FFmpeg::Decode(FFmpeg::ReadFile(mPath));
        ASSERT_EQ(video.mFrames.size(), count - lost.size());
        for (int number = 0, shown = 0; number < count; ++number) {
            if (!lost.contains(number)) {
                EXPECT_GE(FFmpeg::PSNR(video.mFrames[shown++], mClip.NV12(number)), kMinPSNR) << "picture " << number;
            }
        }
    }
};

/// A letter for each NAL unit of the parameter sets and the slices, with Annex B's start codes: S and P for the
/// sequence and picture parameter sets, I for a slice of an IDR picture, and n for any other slice.
std::string NALUnits(const FFmpeg::Bytes& stream)
{
    constexpr uint8_t kTypeBits = 0x1f;
    const std::map<int, char> letters = {{1, 'n'}, {5, 'I'}, {7, 'S'}, {8, 'P'}};
    std::string units;
    for (size_t at = 3; at < stream.size(); ++at) {
        const bool isStart = stream[at - 3] == 0 && stream[at - 2] == 0 && stream[at - 1] == 1;
        if (const auto letter = letters.find(stream[at] & kTypeBits); isStart && letter != letters.end())
            units += letter->second;
    }
    return units;
}

/// ffmpeg's moving test pattern under its noise filter, which costs an encoder about the most that a picture can. The
/// pictures run round when more are asked for than were made.
class NoisyClip
{
public:
    NoisyClip(int width, int height, int count, const std::string& noise)
        : mWidth(width), mHeight(height), mCount(count),
          mSamples(FFmpeg::Run("-f lavfi -i testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
                               ":rate=25," + noise + " -frames:v " + std::to_string(count) +
                               " -pix_fmt yuv420p -f rawvideo"))
    {}

    /// Gives a picture in the encoder's packed format, each chroma sample on its two by two pixels.
    Result Encode(Encoder& encoder, int number) const
    {
        const size_t lumaSize = size_t(mWidth) * mHeight;
        const uint8_t* luma = mSamples.data() + lumaSize * 3 / 2 * (number % mCount);
        const uint8_t* cb = luma + lumaSize;
        const uint8_t* cr = cb + lumaSize / 4;
        std::vector<uint8_t> pixels(lumaSize * 4);
        for (int y = 0; y < mHeight; ++y) {
            for (int x = 0; x < mWidth; ++x) {
                uint8_t* pixel = &pixels[(size_t(y) * mWidth + x) * 4];
                const size_t chroma = size_t(y / 2) * (mWidth / 2) + x / 2;
                pixel[0] = cr[chroma];
                pixel[1] = cb[chroma];
                pixel[2] = luma[size_t(y) * mWidth + x];
            }
        }
        return encoder.EncodeFrame(pixels.data(), mWidth * 4, 0, mHeight);
    }

private:
    int mWidth;
    int mHeight;
    int mCount;
    FFmpeg::Bytes mSamples;
};

/// Film grain.
constexpr const char* kGrain = "noise=alls=12:allf=t+u";

TEST_F(NVIDIAEncoder, CodesTheGroupsOfPicturesThatItIsSetUpFor)
{
    // Two B-pictures between references, an IDR picture every 15, and the last held back to the end of each stream.
    constexpr const char* kStreamTypes = "IBBPBBPBBPBBPBPIBBPP";
    const std::string streamUnits = "SPI" + std::string(14, 'n') + "SPI" + std::string(4, 'n');
    ASSERT_EQ(StartStream(), kResult_Success);
    EncodePictures(20);
    // The next stream has the same settings, so only its first picture's flags make it begin anew.
    ASSERT_EQ(mEncoder->StartEncode(), kResult_Success);
    EncodePictures(20, 20);
    ASSERT_EQ(mEncoder->EndEncode(), kResult_Success);

    EXPECT_EQ(Probe("frame=pict_type"), std::string(kStreamTypes) + kStreamTypes);
    EXPECT_EQ(NALUnits(FFmpeg::ReadFile(mPath)), streamUnits + streamUnits);
    ExpectFileHolds(40);
}

TEST_F(NVIDIAEncoder, FollowsTheBitRateOfTheSettings)
{
    constexpr int kPictures = 60;
    constexpr double kFramesPerSecond = 30;
    constexpr double kTolerance = 0.25;
    const auto expectRate = [&](int megabits, int pictures) {
        ASSERT_EQ(mEncoder->EndEncode(), kResult_Success);
        const double rate = std::filesystem::file_size(mPath) * 8.0 * kFramesPerSecond / pictures / 1e6;
        EXPECT_NEAR(rate, megabits, kTolerance * megabits);
    };
    // Large enough for the waves to need more than the higher rate at the best quality.
    mClip = {352, 288};
    for (const int megabits : {1, 2}) {
        mSettings->mBitRate = megabits;
        ASSERT_EQ(StartStream(), kResult_Success);
        EncodePictures(kPictures);
        expectRate(megabits, kPictures);
    }

    // Noise that needs more than the highest rate, over ten groups of pictures.
    constexpr int kNoisyPictures = 150;
    mClip = {1280, 720};
    mSettings->mBitRate = 50;
    mSettings->mFrameCount = kNoisyPictures / 10;
    const NoisyClip noise(mClip.mWidth, mClip.mHeight, 30, "noise=alls=100:allf=t+u");
    ASSERT_EQ(StartStream(), kResult_Success);
    for (int number = 0; number < kNoisyPictures; ++number)
        ASSERT_EQ(noise.Encode(*mEncoder, number), kResult_Success) << "picture " << number;
    expectRate(50, kNoisyPictures);
}

TEST_F(NVIDIAEncoder, RefusesValuesOutOfRangeWithTheirCodes)
{
    const struct
    {
        WaveClip mClip;
        int32_t mBitRate;
        uint32_t mFrameCount;
        Result mExpected;
    } cases[] = {
        {{1921, 1080}, 1, 1, kResult_UnsupportedResolution},
        {{1920, 1089}, 1, 1, kResult_UnsupportedResolution},
        {{0, 64}, 1, 1, kResult_UnsupportedResolution},
        {{1, 1}, 1, 1, kResult_UnsupportedResolution}, // Below the driver's minimum of 16 by 16.
        {{15, 15}, 1, 1, kResult_UnsupportedResolution},
        {{17, 9}, 1, 1, kResult_UnsupportedResolution},
        {{16, 16}, 1, 1, kResult_Success},
        {{}, 51, 1, kResult_UnsupportedBitRate},
        {{}, 4295, 1, kResult_UnsupportedBitRate}, // In 32 bits, this and the next would be within the range.
        {{}, -4290, 1, kResult_UnsupportedBitRate},
        {{}, 1, 0, kResult_UnsupportedFrameCount},
        {{}, 1, 61, kResult_UnsupportedFrameCount},
        {{}, 1, 0x10001, kResult_UnsupportedFrameCount},
        {{1920, 1088}, 50, 60, kResult_Success},
    };
    for (const auto& test : cases) {
        mClip = test.mClip;
        mSettings->mBitRate = test.mBitRate;
        mSettings->mFrameCount = test.mFrameCount;
        EXPECT_EQ(StartStream(), test.mExpected) << "case " << &test - cases;
    }
    EXPECT_EQ(mEncoder->EndEncode(), kResult_Success);
    EXPECT_EQ(std::filesystem::file_size(mPath), 0u);
}

TEST_F(NVIDIAEncoder, TakesTheSmallestSizeFromTheDriver)
{
    const struct
    {
        int64_t mDriversMinimum; ///< -1 for a driver that does not know the capability.
        WaveClip mRefused;
        WaveClip mTaken;
    } cases[] = {
        {40, {39, 40}, {40, 40}},
        {-1, {15, 16}, {16, 16}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.mDriversMinimum);
        mEncoder.reset();
        Stop();
        Simulation::Set("NVENC_MIN_WIDTH", test.mDriversMinimum);
        Simulation::Set("NVENC_MIN_HEIGHT", test.mDriversMinimum);
        StartWith(kHwEncoderType_NV);
        mClip = test.mRefused;
        EXPECT_EQ(StartStream(), kResult_UnsupportedResolution);
        mClip = test.mTaken;
        ASSERT_EQ(StartStream(), kResult_Success);
        EncodePictures(3);
        ASSERT_EQ(mEncoder->EndEncode(), kResult_Success);
        ExpectFileHolds(3);
    }
}

TEST_F(NVIDIAEncoder, AppendsEachUnitAsItEndsWithoutAllocating)
{
    const auto allocations = [] {
        uint64_t count = 0;
        for (const char* call : {"cuMemAlloc", "cuMemAllocPitch", "cuMemAllocHost", "cuMemHostAlloc"})
            count += Simulation::CallCount(call);
        return count;
    };
    const uint64_t before = allocations();
    mSettings->mFrameCount = 1;
    mSettings->mPixelAspectRatio = {2, 1};
    ASSERT_EQ(StartStream(), kResult_Success);
    EncodePictures(9);
    EXPECT_FALSE(std::filesystem::exists(mPath));
    EncodePictures(2, 9);
    EXPECT_EQ(Probe("frame=key_frame"), "1111111111");
    EXPECT_EQ(allocations(), before);
    EXPECT_EQ(mEncoder->EndEncode(), kResult_Success);

    mSettings->mFrameCount = 15;
    ASSERT_EQ(mEncoder->StartEncode(), kResult_Success);
    EncodePictures(16, 11);
    EXPECT_EQ(mEncoder->EndEncode(), kResult_Success);
    EXPECT_EQ(Probe("frame=key_frame"), "11111111111"
                                        "1000000000000001");
    EXPECT_EQ(Probe("stream=sample_aspect_ratio"), "2:1");
    ExpectFileHolds(27);
}

TEST_F(NVIDIAEncoder, MakesAStreamThatOurDecoderReads)
{
    constexpr int kPictures = 15;
    ASSERT_EQ(StartStream(), kResult_Success);
    EncodePictures(kPictures);
    ASSERT_EQ(mEncoder->EndEncode(), kResult_Success);

    const DecoderPtr decoder = Decoder::GetDecoder(GetPrimaryDevice(kDeviceFramework_CUDA));
    ASSERT_TRUE(decoder);
    const VideoFrameRef gop = MakeGOPFrame(FFmpeg::ReadFile(mPath), mClip.mWidth, mClip.mHeight);
    for (int number = 0; number < kPictures; ++number) {
        const VideoFrameRef frame = RequestFrame(*decoder, gop, number);
        ASSERT_TRUE(WaitForPicture(frame)) << number;
        EXPECT_GE(FFmpeg::PSNR(ReadDecodedFrame(frame), mClip.NV12(number)), kMinPSNR) << number;
    }
}

TEST_F(NVIDIAEncoder, LosesNothingOfAUnitThatOutgrowsItsMemory)
{
    constexpr int kPictures = 135;
    mClip = {352, 288};
    mSettings->mBitRate = 50;
    mSettings->mFrameCount = 14;
    FFmpeg::Bytes luma(mClip.mWidth * mClip.mHeight);
    std::vector<uint32_t> pixels(luma.size());
    const auto drawNoise = [&](int number) { std::generate(luma.begin(), luma.end(), std::minstd_rand(number + 1)); };

    ASSERT_EQ(StartStream(), kResult_Success);
    for (int number = 0; number < kPictures; ++number) {
        drawNoise(number);
        for (size_t i = 0; i < luma.size(); ++i)
            pixels[i] = luma[i] << 16 | luma[i / 2] << 8 | luma[i / 3];
        ASSERT_EQ(mEncoder->EncodeFrame(pixels.data(), 4 * mClip.mWidth, 0, mClip.mHeight), kResult_Success);
    }
    ASSERT_EQ(mEncoder->EndEncode(), kResult_Success);
    ASSERT_GT(std::filesystem::file_size(mPath), 20'000'000u);

    const FFmpeg::Video video = FFmpeg::Decode(FFmpeg::ReadFile(mPath));
    ASSERT_EQ(std::ssize(video.mFrames), kPictures);
    for (int number = 0; number < kPictures; ++number) {
        drawNoise(number);
        ASSERT_GE(FFmpeg::PSNR(std::span(video.mFrames[number]).first(luma.size()), luma), kMinPSNR) << number;
    }
}

TEST_F(NVIDIAEncoder, KeepsEveryPictureOfGrainAtTheHighestRate)
{
    constexpr int kPictures = 30;
    mClip = {1920, 1088};
    mSettings->mBitRate = 50;
    mSettings->mFrameCount = kPictures;
    const NoisyClip grain(mClip.mWidth, mClip.mHeight, kPictures, kGrain);
    ASSERT_EQ(StartStream(), kResult_Success);
    for (int number = 0; number < kPictures; ++number)
        ASSERT_EQ(grain.Encode(*mEncoder, number), kResult_Success) << "picture " << number;
    ASSERT_EQ(mEncoder->EndEncode(), kResult_Success);
    // ffprobe fails on any error that it meets in decoding.
    EXPECT_EQ(Probe("frame=key_frame"), "1" + std::string(14, '0') + "1" + std::string(14, '0'));
}

TEST_F(NVIDIAEncoder, ReportsAPictureThatFailsAndTakesItAtTheNextTry)
{
    const std::pair<int, const char*> failures[] = {
        {0, "nvEncReconfigureEncoder"}, {0, "nvEncEncodePicture"},
        {1, "cuCtxPushCurrent"},        {2, "cuMemcpyHtoD"},
        {3, "nvEncMapInputResource"},   {7, "nvEncLockBitstream"},
        {8, "nvEncUnlockBitstream"},    {9, "nvEncEncodePicture"},
    };
    ASSERT_EQ(StartStream(), kResult_Success);
    for (int number = 0; number < 20; ++number) {
        for (const auto& [at, call] : failures) {
            if (at != number)
                continue;
            Simulation::FailCall(1, Failure::kFromThenOn, call);
            EXPECT_EQ(mClip.Encode(*mEncoder, number), kResult_EncoderFailure) << call;
            EXPECT_EQ(Simulation::StopFailing(), call);
        }
        EncodePictures(1, number);
    }
    EXPECT_EQ(mEncoder->EndEncode(), kResult_Success);
    ExpectFileHolds(20);
}

TEST_F(NVIDIAEncoder, LosesOnlyAPictureThatCannotBeCollected)
{
    struct Case
    {
        const char* mWhat;
        int mLost;
        int mPictures;
        const char* mTypes; ///< Of the pictures in the file, in the order shown.
        std::string mUnits; ///< As NALUnits gives them.
    };
    // Without a loss, the bitstreams come as I0 P3 B1 B2 P6 B4 B5 P9, in buffers taken one after the other, and an
    // IDR picture begins each group of 15.
    const Case cases[] = {
        {"a B-picture, to which no picture refers, goes alone", 2, 20, "IBPBBPBBPBBPBPIBBPP",
         "SPI" + std::string(13, 'n') + "SPInnnn"},
        {"a P-picture, to which the pictures in flight after it may refer: they are coded again", 3, 20,
         "IIBBPBBPBBPBBPBPIBP", "SPISPI" + std::string(14, 'n') + "SPInn"},
        {"the first IDR picture", 0, 20, "IBBPBBPBBPBBPBPIBBP", "SPI" + std::string(14, 'n') + "SPInnn"},
        {"a P-picture met at the end of the stream", 6, 9, "IBBPIBBP", "SPInnnSPInnn"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mWhat);
        // A new size resets the encoder, whose pictures are then counted anew.
        mClip.mWidth += 16;
        Simulation::Set("NVENC_OVERSIZED_PICTURE", test.mLost);
        ASSERT_EQ(StartStream(), kResult_Success);
        EncodePictures(test.mPictures);
        EXPECT_EQ(mEncoder->EndEncode(), kResult_EncoderFailure);

        // ffprobe fails on any error that it meets in decoding.
        EXPECT_EQ(Probe("frame=pict_type"), test.mTypes);
        EXPECT_EQ(NALUnits(FFmpeg::ReadFile(mPath)), test.mUnits);
        ExpectFileShowsAllBut(test.mPictures, {test.mLost});
    }
}

TEST_F(NVIDIAEncoder, LosesWhatCannotBeCodedAgainAfterALoss)
{
    // Picture 3 is lost, and the call for picture 7 meets the loss. It ends the stream that the encoder holds, which
    // is the first submission, and then gives pictures 1, 2, 4, 5 and 6 again.
    Simulation::Set("NVENC_OVERSIZED_PICTURE", 3);
    ASSERT_EQ(StartStream(), kResult_Success);
    EncodePictures(7);
    Simulation::FailCall(2, Failure::kOnce, "nvEncEncodePicture");
    EncodePictures(13, 7);
    EXPECT_EQ(mEncoder->EndEncode(), kResult_EncoderFailure);
    // The refused picture was to be the IDR picture, so the next one is.
    EXPECT_EQ(Probe("frame=pict_type"), "IIBBPBBPBBPBBPBPIP");
    ExpectFileShowsAllBut(20, {1, 3});

    // When the encoder cannot even end that stream, the stream is broken: nothing more is taken.
    mClip.mWidth += 16;
    ASSERT_EQ(StartStream(), kResult_Success);
    EncodePictures(7);
    Simulation::FailCall(1, Failure::kOnce, "nvEncEncodePicture");
    EXPECT_EQ(mClip.Encode(*mEncoder, 7), kResult_EncoderFailure);
    EXPECT_EQ(mClip.Encode(*mEncoder, 8), kResult_EncoderFailure);
    EXPECT_EQ(mEncoder->EndEncode(), kResult_EncoderFailure);
}

TEST_F(NVIDIAEncoder, LosesOnlyThePicturesOfASecondLoss)
{
    struct Case
    {
        const char* mWhat;
        int mFirst; ///< Of the simulator's pictures, whose bitstream never fits.
        int mFrom;  ///< The host's picture before which the second loss is set up.
        int mSecond;
        uint64_t mFailedLock; ///< If not 0, the lock call from mFrom on that fails instead, and mSecond is unused.
        int mPictures;
        std::set<int> mLost; ///< The host's.
        const char* mTypes;  ///< Of the pictures in the file, in the order shown.
    };
    // The simulator counts its own submissions. Without a loss they are the host's pictures, whose bitstreams come as
    // I0 P3 B1 B2 P6 B4 B5 P9. The loss of B2 is met at picture 9, and nothing is coded again. The loss of P3 is met at
    // picture 7, and 1, 2, 4, 5 and 6 are coded again as the simulator's 7 to 11: I B B P B. The loss of I0 is met at
    // picture 6, and 1 to 5 are coded again as its 6 to 10: I B B P B.
    const Case cases[] = {
        {"after a B-picture, the reference that follows it", 2, 10, 6, 0, 20, {2, 6}, "IBPIBBPBBPBBPBBPBP"},
        {"after a B-picture, the next B-picture", 2, 10, 4, 0, 20, {2, 4}, "IBPBPBBPBBPBPIBBPP"},
        {"after a B-picture, the last of the next run", 2, 10, 5, 0, 20, {2, 5}, "IBPBPBBPBBPBPIBBPP"},
        {"after a P-picture, the IDR picture coded again", 3, 8, 7, 0, 20, {1, 3}, "IIBBPBBPBBPBBPBPIP"},
        {"after a P-picture, a B-picture coded again", 3, 8, 8, 0, 20, {2, 3}, "IIBPBBPBBPBBPBPIBP"},
        {"after a P-picture, the other B-picture coded again", 3, 8, 9, 0, 20, {3, 4}, "IIBPBBPBBPBBPBPIBP"},
        {"after a P-picture, the P-picture coded again", 3, 8, 10, 0, 20, {3, 5}, "IIIBBPBBPBBPBBPBPI"},
        {"after a P-picture, the last picture coded again", 3, 8, 11, 0, 20, {3, 6}, "IIBBPBPBBPBBPBPIBP"},
        {"after the first IDR picture, the IDR picture coded again", 0, 7, 6, 0, 20, {0, 1}, "IBBPBBPBBPBBPBPIBP"},
        {"after the first IDR picture, a B-picture coded again", 0, 7, 7, 0, 20, {0, 2}, "IBPBBPBBPBBPBPIBBP"},
        {"after the first IDR picture, the other B-picture coded again", 0, 7, 8, 0, 20, {0, 3}, "IBPBBPBBPBBPBPIBBP"},
        {"after the first IDR picture, the P-picture coded again", 0, 7, 9, 0, 20, {0, 4}, "IIBBPBBPBBPBBPBPIP"},
        {"after the first IDR picture, the last picture coded again", 0, 7, 10, 0, 20, {0, 5}, "IBBPBPBBPBBPBPIBBP"},
        {"after a P-picture, the P-picture coded again, at the end of the stream", 3, 8, 10, 0, 9, {3, 5}, "IIIBBPP"},
        // The lock calls from picture 7 on are for P3 and then the drain's B1, B2 and P6.
        {"a P-picture whose lock fails in the drain after a P-picture", 3, 7, -1, 4, 20, {3, 6}, "IIBBPBBPBBPBBPBPIP"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mWhat);
        // A new size resets the encoder, whose pictures are then counted anew.
        mClip.mWidth += 16;
        Simulation::Set("NVENC_OVERSIZED_PICTURE", test.mFirst);
        ASSERT_EQ(StartStream(), kResult_Success);
        EncodePictures(test.mFrom);
        if (test.mFailedLock > 0)
            Simulation::FailCall(test.mFailedLock, Failure::kOnce, "nvEncLockBitstream");
        else
            Simulation::Set("NVENC_OVERSIZED_PICTURE", test.mSecond);
        EncodePictures(test.mPictures - test.mFrom, test.mFrom);
        EXPECT_EQ(mEncoder->EndEncode(), kResult_EncoderFailure);
        EXPECT_EQ(Simulation::StopFailing(), test.mFailedLock > 0 ? "nvEncLockBitstream" : "");

        // ffprobe fails on any error that it meets in decoding.
        EXPECT_EQ(Probe("frame=pict_type"), test.mTypes);
        ExpectFileShowsAllBut(test.mPictures, test.mLost);
    }
}

TEST_F(NVIDIAEncoder, TakesThePictureThatEndsAUnitWhenTheNextIsRefused)
{
    mSettings->mFrameCount = 1;
    ASSERT_EQ(StartStream(), kResult_Success);
    EncodePictures(9);
    mSettings->mBitRate = 51;
    ASSERT_EQ(mEncoder->SetSettings(mSettings), kResult_Success);
    EXPECT_EQ(mClip.Encode(*mEncoder, 9), kResult_Success);
    EXPECT_EQ(mClip.Encode(*mEncoder, 10), kResult_EncoderFailure);
    EXPECT_EQ(mEncoder->EndEncode(), kResult_Success);
    ExpectFileHolds(10);

    mSettings->mBitRate = 4;
    ASSERT_EQ(mEncoder->StartEncode(), kResult_Success);
    EncodePictures(10, 10);
    EXPECT_EQ(mEncoder->EndEncode(), kResult_Success);
    ExpectFileHolds(20);
}

TEST_F(NVIDIAEncoder, ReportsAFailedFlushAndLeavesNothingOfItInTheNextStream)
{
    for (const char* call : {"nvEncEncodePicture", "nvEncLockBitstream", "cuCtxPushCurrent"}) {
        SCOPED_TRACE(call);
        // A new size needs a reset, which the encoder allows only when it holds no picture back.
        mClip.mWidth += 16;
        ASSERT_EQ(StartStream(), kResult_Success);
        EncodePictures(5, 40);
        Simulation::FailCall(1, Failure::kFromThenOn, call);
        EXPECT_EQ(mEncoder->EndEncode(), kResult_EncoderFailure);
        Simulation::StopFailing();
        EXPECT_EQ(mEncoder->EndEncode(), kResult_EncoderFailure);
    }

    mSettings->mFrameCount = 1;
    ASSERT_EQ(StartStream(), kResult_Success);
    EncodePictures(9);
    Simulation::FailCall(2, Failure::kOnce, "nvEncEncodePicture");
    for (const int number : {9, 10})
        EXPECT_EQ(mClip.Encode(*mEncoder, number), kResult_EncoderFailure);
    EXPECT_EQ(mEncoder->EndEncode(), kResult_EncoderFailure);

    ASSERT_EQ(StartStream(), kResult_Success);
    EncodePictures(8);
    EXPECT_EQ(mEncoder->EndEncode(), kResult_Success);
    ExpectFileHolds(8);
}

TEST_F(NVIDIAEncoder, LetsAProcessExitWhileAHostThreadIsStuckInIt)
{
    constexpr int kOwnStatus = 42;
    const auto exitWhileStuck = [&] {
        ASSERT_EQ(StartStream(), kResult_Success);
        EncodePictures(3);
        // The picture's copy to the device never begins.
        Simulation::Set("CUDA_HOLD", 1);
        const uint64_t copies = Simulation::CallCount("cuMemcpyHtoD");
        std::thread([this] { std::ignore = mClip.Encode(*mEncoder, 3); }).detach();
        ASSERT_TRUE(Eventually([&] { return Simulation::CallCount("cuMemcpyHtoD") > copies; }));
        // Only an exit that hangs gets that far.
        alarm(60);
        std::exit(kOwnStatus);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhileStuck(), ::testing::ExitedWithCode(kOwnStatus), "");
}

TEST_F(NVIDIAEncoder, NeedsNoDeviceAndLeavesTheHostsContextCurrent)
{
    mEncoder.reset();
    Stop();
    ASSERT_EQ(LoadCUDADriver(0, kCUDAApiVersion), CUDA_SUCCESS);
    CUcontext hostContext = nullptr;
    ASSERT_EQ(CUDA().cuCtxCreate(&hostContext, 0, 0), CUDA_SUCCESS);
    const auto owner = Own(hostContext, CUDA().cuCtxDestroy);
    const auto current = [] {
        CUcontext context = nullptr;
        CUDA().cuCtxGetCurrent(&context);
        return context;
    };

    Initialize(false, false, false, false, nullptr, nullptr);
    EXPECT_EQ(current(), hostContext);
    StartWith(kHwEncoderType_NV);
    EXPECT_EQ(StartStream(), kResult_Success);
    EncodePictures(3);
    EXPECT_EQ(current(), hostContext);
    Terminate();
    Stop();
    EXPECT_EQ(current(), hostContext);
    ExpectFileHolds(3);
}

TEST_F(NVIDIAEncoder, TwoMayLiveAndBothEncode)
{
    const auto rebuild = [] {
        EncoderManager::Initialize();
        return EncoderManager::GetEncoder(kHwEncoderType_NV, kHwAccCodecType_H264);
    };
    ASSERT_EQ(StartStream(), kResult_Success);
    EncoderPtr second = rebuild();
    ASSERT_TRUE(second);
    EXPECT_FALSE(rebuild());

    const auto otherSettings = boost::make_shared<H264EncodeSettings>(*mSettings);
    otherSettings->mOutputPath += u".other";
    second->SetSettings(otherSettings);
    ASSERT_EQ(second->StartEncode(), kResult_Success);
    for (int number = 0; number < 8; ++number) {
        EncodePictures(1, number);
        EXPECT_EQ(mClip.Encode(*second, number), kResult_Success);
    }
    EXPECT_EQ(mEncoder->EndEncode(), kResult_Success);
    second.reset();
    ExpectFileHolds(8);
    EXPECT_EQ(FFmpeg::ReadFile(otherSettings->mOutputPath), FFmpeg::ReadFile(mPath));

    // The manager has neither of the two now, and its end still takes their sessions back.
    second = rebuild();
    EXPECT_TRUE(second);
    EXPECT_FALSE(rebuild());
    Stop();
    EXPECT_EQ(Simulation::LiveHandles(), (std::map<std::string, size_t>()));
}

TEST_F(NVIDIAEncoder, OnlyTheEncodersOfTheLatestStartCountAgainstTheLimit)
{
    // The host keeps an encoder of each of two earlier starts of the library.
    std::vector<EncoderPtr> kept;
    for (int start = 0; start < 2; ++start) {
        kept.push_back(std::exchange(mEncoder, nullptr));
        Stop();
        StartWith(kHwEncoderType_NV);
    }
    ASSERT_EQ(StartStream(), kResult_Success);
    for (const EncoderPtr& old : kept) {
        EXPECT_FALSE(old->IsAvailable());
        EXPECT_EQ(old->SetSettings(mSettings), kResult_Success);
        EXPECT_EQ(old->StartEncode(), kResult_EncoderFailure);
    }
    EncodePictures(3);

    // Nor does an old one take the session that a second encoder of this start needs.
    EncoderManager::Initialize();
    const EncoderPtr second = EncoderManager::GetEncoder(kHwEncoderType_NV, kHwAccCodecType_H264);
    ASSERT_TRUE(second);
    const auto otherSettings = boost::make_shared<H264EncodeSettings>(*mSettings);
    otherSettings->mOutputPath += u".other";
    second->SetSettings(otherSettings);
    EXPECT_EQ(second->StartEncode(), kResult_Success);
    EXPECT_EQ(mClip.Encode(*second, 0), kResult_Success);
    EXPECT_EQ(second->EndEncode(), kResult_Success);
    EXPECT_EQ(mEncoder->EndEncode(), kResult_Success);
    ExpectFileHolds(3);
}

} // namespace
} // namespace ZV::Testing
