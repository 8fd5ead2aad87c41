/*
 * Encodes streams with the Intel encoder and compares what ffprobe or the raw bytes say with the
 * settings that went in. Several tests change mSettings, run EncodeClip for a whole stream and
 * then ask Probe, so the file is complete before it is read. Others look at refusals: which call
 * turns a bad setting down, and whether the encoder is free afterwards. The streams of a test
 * share one settings object, so a changed field stays changed until the test sets it again.
 */
#include "EncodeFixture.h"

#include <VAV/Doveza.h>

#include <cstdlib>
#include <functional>

namespace ZV::Testing {
namespace {

class IntelEncoder : public EncoderTest
{
protected:
    void SetUp() override { StartWith(kHwEncoderType_Msdk); }

    void EncodeClip(int count)
    {
        ASSERT_EQ(StartStream(), kResult_Success);
        // The open stream holds the encoder, so a second request gets nothing until EndEncode.
        EXPECT_FALSE(EncoderManager::GetEncoder(kHwEncoderType_Msdk, kHwAccCodecType_H264));
        EncodePictures(count);
        EXPECT_EQ(mEncoder->EndEncode(), kResult_Success);
        EXPECT_TRUE(mEncoder->IsAvailable());
    }
};

TEST_F(IntelEncoder, PutsTheSettingsIntoTheStream)
{
    mClip = {96, 64};
    mSettings->mFrameDuration = moxmediatypes::kTicksPerSecond * 1001 / 30000;
    mSettings->mPixelAspectRatio = {40, 33};
    mSettings->mFieldType = moxmediatypes::kFieldType_LowerFirst;
    // Nine pictures then have key frames at 0, 4 and 8, which Probe shows as 100010001.
    mSettings->mGOPLength = 4;
    mSettings->mDovezaCode2 = 41;
    mSettings->mBurnType = 1;
    mSettings->mRateControl = H264EncodeSettings::kRateControl_Variable;
    mSettings->mMaxBitRate = 8;
    EncodeClip(9);
    ExpectFileHolds(9);
    // Probe joins the lines, so the expected values form one string, 40:3341bb30000/1001.
    EXPECT_EQ(Probe("stream=sample_aspect_ratio,level,field_order,r_frame_rate"), "40:33"
                                                                                  "41"
                                                                                  "bb"
                                                                                  "30000/1001");
    EXPECT_EQ(Probe("frame=key_frame"), "100010001");
    constexpr uint8_t kDelimiter = 9;
    // Bytes 0 to 3 are the start code. The next is the header of the first unit, where 9 means an
    // access unit delimiter in H.264.
    EXPECT_EQ(FFmpeg::ReadFile(mPath).at(4), kDelimiter);
}

TEST_F(IntelEncoder, FallsBackOnProgressiveAtThirtyFramesASecond)
{
    mSettings->mFrameDuration = H264EncodeSettings::kFrameDuration_Unset;
    mSettings->mFieldType = 3;
    EncodeClip(4);
    // Two settings fall back, but a single assertion is raised.
    EXPECT_EQ(TakeAssertions().size(), 1u);
    EXPECT_EQ(Probe("stream=field_order,r_frame_rate"), "progressive"
                                                        "30/1");
}

TEST_F(IntelEncoder, RefusesSettingsThatItCannotEncode)
{
    // SetSettings takes all three, as StartStream checks. It is StartEncode that refuses them,
    // before a file appears.
    for (const int64_t duration : {0, -1, 1}) {
        mSettings->mFrameDuration = duration;
        EXPECT_EQ(StartStream(), kResult_EncoderFailure) << duration;
        EXPECT_TRUE(mEncoder->IsAvailable());
    }
    EXPECT_FALSE(std::filesystem::exists(mPath));

    mSettings->mRateControl = 1;
    // This value is refused by SetSettings already, and the start, the picture and the end that
    // follow must fail as well.
    EXPECT_EQ(mEncoder->SetSettings(mSettings), kResult_EncoderFailure);
    EXPECT_EQ(mEncoder->StartEncode(), kResult_EncoderFailure);
    EXPECT_EQ(TakeAssertions().size(), 1u);
    EXPECT_EQ(mClip.Encode(*mEncoder, 0), kResult_EncoderFailure);
    EXPECT_EQ(mEncoder->EndEncode(), kResult_EncoderFailure);
    EXPECT_TRUE(mEncoder->IsAvailable());
}

TEST_F(IntelEncoder, EndsTheOpenStreamAndStaysFreeWhenAStartIsRefused)
{
    const std::function<void(H264EncodeSettings&)> refusals[] = {
        [](H264EncodeSettings& settings) { settings.mRateControl = 3; },
        [](H264EncodeSettings& settings) { settings.mFrameDuration = 0; },
    };
    // A copy, since the refusals change the shared object; each round begins by restoring it.
    const H264EncodeSettings accepted = *mSettings;
    for (size_t index = 0; index < std::size(refusals); ++index) {
        SCOPED_TRACE(index);
        *mSettings = accepted;
        ASSERT_EQ(StartStream(), kResult_Success);
        EncodePictures(10);
        refusals[index](*mSettings);
        // The result is not checked, as the cases differ: the rate control is refused here, the
        // duration of 0 only by StartEncode.
        mEncoder->SetSettings(mSettings);
        EXPECT_EQ(mEncoder->StartEncode(), kResult_EncoderFailure);
        EXPECT_TRUE(mEncoder->IsAvailable());
        EXPECT_EQ(EncoderManager::GetEncoder(kHwEncoderType_Msdk, kHwAccCodecType_H264), mEncoder);
        EXPECT_EQ(mClip.Encode(*mEncoder, 10), kResult_EncoderFailure);
        // The refused start has still ended the stream before it, so pictures 0 to 9 are in the
        // file and picture 10 is not.
        ExpectFileHolds(10);
        // That of the rate control.
        EXPECT_EQ(TakeAssertions().size(), index == 0 ? 1u : 0u);
    }
}

TEST_F(IntelEncoder, PutsAKeyFrameAtEachSecondOfARateOfNTSC)
{
    mClip = {32, 32};
    const std::vector<uint8_t> grey(4 * mClip.mWidth * mClip.mHeight, 128);
    const void* const plane = grey.data();
    for (const int nominal : {24, 30, 60}) {
        SCOPED_TRACE(nominal);
        // For 24 this is a 1 and 23 zeros. The 2 * 24 + 1 = 49 pictures have key frames at 0, 24
        // and 48, although the true rate, 24000/1001, is a little below 24.
        const std::string second = "1" + std::string(nominal - 1, '0');
        mSettings->mFrameDuration = moxmediatypes::kTicksPerSecond * 1001 / (nominal * 1000);
        EncodeClip(2 * nominal + 1);
        EXPECT_EQ(Probe("frame=key_frame"), second + second + "1");

        // So does the wrapper when it is left to choose.
        VAV::Doveza wrapper;
        // Writes to the same path, so the encoder's own file has to be probed before this.
        ASSERT_EQ(wrapper.Initialize(VAV::kTXColorSpace_VUYA, VAV::kTXCodecType_H264, 0, 0, mPath.u16string(),
                                     VAV::kTXRateControl_Constant, mClip.mWidth, mClip.mHeight, 1, 0,
                                     nominal * 1000 / 1001.0F, VAV::kTXFieldType_Progressive, 1, 1, 0, 0,
                                     VAV::kTXMemoryType_System, VAV::kTXBurnType_None),
                  VAV::kTXError_None);
        for (int number = 0; number <= 2 * nominal; ++number)
            ASSERT_EQ(wrapper.ProcessSample(&plane, grey.size(), 4 * mClip.mWidth), VAV::kTXError_None);
        ASSERT_EQ(wrapper.EndEncoding(), VAV::kTXError_None);
        EXPECT_EQ(Probe("frame=key_frame"), second + second + "1") << "by the wrapper";
    }
}

TEST_F(IntelEncoder, KeepsAVariableRateVariable)
{
    // Sets both fields on each call, as they persist, and reads the file at once, as the next
    // StartStream removes it.
    const auto encode = [&](uint32_t rateControl, int32_t maxBitRate) {
        mSettings->mRateControl = rateControl;
        mSettings->mMaxBitRate = maxBitRate;
        EncodeClip(20);
        return FFmpeg::ReadFile(mPath);
    };
    mSettings->mBitRate = 2;
    const FFmpeg::Bytes constant = encode(H264EncodeSettings::kRateControl_Constant, 0);
    const FFmpeg::Bytes unbounded = encode(H264EncodeSettings::kRateControl_Variable, 0);
    // Comparing whole files relies on equal settings giving equal bytes. The two modes must differ
    // first, or the equality below would prove nothing.
    EXPECT_TRUE(unbounded != constant);
    // A maximum at or below the target is none.
    for (const int32_t maxBitRate : {2, 1})
        EXPECT_EQ(encode(H264EncodeSettings::kRateControl_Variable, maxBitRate), unbounded) << maxBitRate;
}

TEST_F(IntelEncoder, NeverFallsBackOnSoftwareByItself)
{
    constexpr const char* kVariable = "ZV_DOVEZA_ENCODER";
    const char* chosen = std::getenv(kVariable);
    // A copy, as setenv may overwrite the string that getenv returned.
    const std::string saved = chosen ? chosen : "";
    setenv(kVariable, "", 1);
    const bool isAvailable = mEncoder->IsAvailable();
    setenv(kVariable, saved.c_str(), 1);

    const char* tryHardware = "ffmpeg -v quiet -nostdin -f lavfi -i testsrc2 -frames:v 1 -c:v h264_qsv -f null -";
    // Holds on machines with and without the hardware: ffmpeg tries one frame with h264_qsv, and
    // the encoder must have given the same answer.
    EXPECT_EQ(isAvailable, std::system(tryHardware) == 0);
}

} // namespace
} // namespace ZV::Testing
