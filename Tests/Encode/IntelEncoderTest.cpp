#include "EncodeFixture.h"

#include <cstdlib>

namespace ZV::Testing {
namespace {

class IntelEncoder : public EncoderTest
{
protected:
    void SetUp() override { StartWith(kHwEncoderType_Msdk); }

    void EncodeClip(int count)
    {
        ASSERT_EQ(StartStream(), kResult_Success);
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
    mSettings->mGOPLength = 4;
    mSettings->mDovezaCode2 = 41;
    mSettings->mBurnType = 1;
    mSettings->mRateControl = H264EncodeSettings::kRateControl_Variable;
    mSettings->mMaxBitRate = 8;
    EncodeClip(9);
    ExpectFileHolds(9);
    EXPECT_EQ(Probe("stream=sample_aspect_ratio,level,field_order,r_frame_rate"), "40:33"
                                                                                  "41"
                                                                                  "bb"
                                                                                  "30000/1001");
    EXPECT_EQ(Probe("frame=key_frame"), "100010001");
    constexpr uint8_t kDelimiter = 9;
    EXPECT_EQ(FFmpeg::ReadFile(mPath).at(4), kDelimiter);
}

TEST_F(IntelEncoder, FallsBackOnProgressiveAtThirtyFramesASecond)
{
    mSettings->mFrameDuration = H264EncodeSettings::kFrameDuration_Unset;
    mSettings->mFieldType = 3;
    EncodeClip(4);
    EXPECT_EQ(TakeAssertions().size(), 1u);
    EXPECT_EQ(Probe("stream=field_order,r_frame_rate"), "progressive"
                                                        "30/1");
}

TEST_F(IntelEncoder, RefusesSettingsThatItCannotEncode)
{
    for (const int64_t duration : {0, -1, 1}) {
        mSettings->mFrameDuration = duration;
        EXPECT_EQ(StartStream(), kResult_EncoderFailure) << duration;
        EXPECT_TRUE(mEncoder->IsAvailable());
    }
    EXPECT_FALSE(std::filesystem::exists(mPath));

    mSettings->mRateControl = 1;
    EXPECT_EQ(mEncoder->SetSettings(mSettings), kResult_EncoderFailure);
    EXPECT_EQ(mEncoder->StartEncode(), kResult_EncoderFailure);
    EXPECT_EQ(TakeAssertions().size(), 1u);
    EXPECT_EQ(mClip.Encode(*mEncoder, 0), kResult_EncoderFailure);
    EXPECT_EQ(mEncoder->EndEncode(), kResult_EncoderFailure);
    EXPECT_TRUE(mEncoder->IsAvailable());
}

TEST_F(IntelEncoder, NeverFallsBackOnSoftwareByItself)
{
    constexpr const char* kVariable = "ZV_DOVEZA_ENCODER";
    const char* chosen = std::getenv(kVariable);
    const std::string saved = chosen ? chosen : "";
    setenv(kVariable, "", 1);
    const bool isAvailable = mEncoder->IsAvailable();
    setenv(kVariable, saved.c_str(), 1);

    const char* tryHardware = "ffmpeg -v quiet -nostdin -f lavfi -i testsrc2 -frames:v 1 -c:v h264_qsv -f null -";
    EXPECT_EQ(isAvailable, std::system(tryHardware) == 0);
}

} // namespace
} // namespace ZV::Testing
