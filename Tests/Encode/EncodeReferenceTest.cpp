// What holds for both encoders.
#include "EncodeFixture.h"

#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace ZV::Testing {
namespace {

class BothEncoders : public EncoderTest, public ::testing::WithParamInterface<HwEncoderType>
{
protected:
    // StartWith throws when the encoder is missing, and GoogleTest turns that into a failure
    // before the body can use a null mEncoder.
    void SetUp() override { StartWith(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(, BothEncoders, ::testing::Values(kHwEncoderType_NV, kHwEncoderType_Msdk),
                         [](const auto& test) { return test.param == kHwEncoderType_NV ? "NVIDIA" : "Intel"; });

/// Ends the process with kServiceShutDown when the NVIDIA encoder's service has given back all that it had opened.
constexpr int kServiceShutDown = 42;

void ExitWithTheStateOfTheService()
{
    // A kind that is still listed at all means failure. _Exit runs no further handlers, so this
    // status is the one the parent sees.
    for (const auto& [kind, count] : Simulation::LiveHandles()) {
        if (kind.starts_with("NV"))
            std::_Exit(EXIT_FAILURE);
    }
    std::_Exit(kServiceShutDown);
}

/// Made before the library starts, so that exit destroys it after the library's handler has run.
struct LastHandlerOfExit
{
    ~LastHandlerOfExit()
    {
        // Unarmed, as in the parent and in the other tests, it leaves the exit code of the program
        // alone.
        if (mIsArmed)
            ExitWithTheStateOfTheService();
    }

    bool mIsArmed = false;
} gLastHandlerOfExit;

enum class Exit
{
    kFromTheMainThread,
    kAfterAStartThatThrew,
    kFromAnotherThread,
};

/// Starts the library in the test, on the main thread.
class BothEncodersAtExit : public EncoderTest, public ::testing::WithParamInterface<std::tuple<HwEncoderType, Exit>>
{};

std::string NameOf(const ::testing::TestParamInfo<BothEncodersAtExit::ParamType>& test)
{
    const Exit way = std::get<Exit>(test.param);
    // Gives names such as IntelAfterAStartThatThrew. GoogleTest wants each one to be unique and
    // free of punctuation.
    return std::string(std::get<HwEncoderType>(test.param) == kHwEncoderType_NV ? "NVIDIA" : "Intel") +
           (way == Exit::kFromTheMainThread      ? "FromTheMainThread"
            : way == Exit::kAfterAStartThatThrew ? "AfterAStartThatThrew"
                                                 : "FromAnotherThread");
}

INSTANTIATE_TEST_SUITE_P(, BothEncodersAtExit,
                         ::testing::Combine(::testing::Values(kHwEncoderType_NV, kHwEncoderType_Msdk),
                                            ::testing::Values(Exit::kFromTheMainThread, Exit::kAfterAStartThatThrew,
                                                              Exit::kFromAnotherThread)),
                         NameOf);

// The parent sets the path variable and runs the body in a child process, which encodes 25
// pictures and exits with the stream still open. The parent then checks that the exit code is 42,
// that the file exists and that it holds all 25 pictures.
TEST_P(BothEncodersAtExit, FinishTheStreamOfAProcessThatExitsWithoutTerminate)
{
    const auto type = std::get<HwEncoderType>(GetParam());
    const Exit way = std::get<Exit>(GetParam());
    constexpr int kPictures = 25;
    // The process that exits runs this test anew, with a folder of its own.
    constexpr const char* kPathVariable = "ZV_TEST_EXITING_ENCODER_FILE";
    const char* const givenPath = std::getenv(kPathVariable);
    if (givenPath) {
        // The child leaves by exit and does not tear down its fixture, so its own folder goes now
        // and the parent's path takes over.
        std::filesystem::remove_all(mFolder.Path());
        mPath = givenPath;
    } else {
        setenv(kPathVariable, mPath.c_str(), 1);
    }
    // A failed assertion in here only returns from the lambda. The child has then not exited,
    // which fails the death test.
    const auto encodeAndExit = [&] {
        Simulation::Set("RED_INITIALIZE_THROWS", way == Exit::kAfterAStartThatThrew ? 1 : 0);
        try {
            StartWith(type);
        } catch (const std::runtime_error&) {
            // The kit starts after the encoders.
            ASSERT_EQ(way, Exit::kAfterAStartThatThrew);
            // Start threw inside StartWith, so mEncoder was not set there.
            mEncoder = EncoderManager::GetEncoder(type, kHwAccCodecType_H264);
        }
        ASSERT_EQ(StartStream(), kResult_Success);
        EncodePictures(kPictures);
        if (way == Exit::kFromAnotherThread) {
            // Then the library settles in its handler of exit, which runs after those that were registered later.
            gLastHandlerOfExit.mIsArmed = true;
            // EXIT_FAILURE is what the parent sees unless a handler puts 42 in its place. The join
            // does not return, as the other thread ends the process.
            std::thread([] { std::exit(EXIT_FAILURE); }).join();
        }
        // The library settles as the main thread ends, before any handler of exit runs.
        std::atexit(ExitWithTheStateOfTheService);
        // Handlers run in reverse order, so the one registered just above runs first and sees the
        // state before the library's own handler can change it.
        std::exit(EXIT_FAILURE);
    };
    // In this style the child starts the program again and runs the test from its top, instead of
    // going on from a fork of a process with threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(encodeAndExit(), ::testing::ExitedWithCode(kServiceShutDown), "");
    // Otherwise the test of the next parameter, run in this same process, would take itself for
    // the child.
    unsetenv(kPathVariable);
    ASSERT_TRUE(std::filesystem::exists(mPath));
    ExpectFileHolds(kPictures);
}

// One encoder writes three streams of different sizes in turn. 307 pictures at an mFrameCount of
// 15 leave a rest of 7, and 2 pictures do not fill even one 30, so a rest must be written out
// without anything added to it.
TEST_P(BothEncoders, WriteExactlyThePicturesGiven)
{
    const struct
    {
        WaveClip mClip;
        uint32_t mFrameCount;
        int mPictures;
    } cases[] = {
        {{100, 70}, 15, 307}, // Three stream units with B-pictures.
        {{99, 49}, 1, 20},    // An odd size, and an end on that of a unit.
        {{1920, 1088}, 30, 2},
    };
    mSettings->mBitRate = 20;
    mSettings->mDovezaCode1 = 6;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.mClip.mWidth);
        mClip = test.mClip;
        mSettings->mFrameCount = test.mFrameCount;
        ASSERT_EQ(StartStream(), kResult_Success);
        EncodePictures(test.mPictures);
        EXPECT_EQ(mEncoder->EndEncode(), kResult_Success);
        // The result of a second end is left open, but neither it nor the late picture may change
        // the file.
        mEncoder->EndEncode();
        EXPECT_EQ(mClip.Encode(*mEncoder, 0), kResult_EncoderFailure);
        ExpectFileHolds(test.mPictures);
    }
}

TEST_P(BothEncoders, RefuseBadInputAndGoOn)
{
    EXPECT_EQ(mEncoder->GetEncoderType(), GetParam());
    EXPECT_FALSE(EncoderManager::GetEncoder(GetParam(), static_cast<HwAccCodecType>(1)));
    EXPECT_EQ(mEncoder->Initialize(), kResult_EncoderFailure);
    EXPECT_EQ(mEncoder->SetSettings(boost::make_shared<EncodeSettings>()), kResult_EncoderFailure);
    EXPECT_EQ(mEncoder->StartEncode(), kResult_EncoderFailure);
    EXPECT_EQ(mClip.Encode(*mEncoder, 0), kResult_EncoderFailure);

    ASSERT_EQ(StartStream(), kResult_Success);
    EncodePictures(2);
    // Too short for the shapes below, so the refusal has to come before the pixels are read.
    const uint8_t tooSmall[4] = {};
    const int rowBytes = 4 * mClip.mWidth;
    EXPECT_EQ(mEncoder->EncodeFrame(nullptr, rowBytes, 0, mClip.mHeight), kResult_EncoderFailure);
    // Rows one byte too short in either direction, no pitch at all, one row too few, a negative
    // count, and INT32_MIN, whose magnitude does not fit in an int32_t.
    const std::pair<int, int> shapes[] = {{rowBytes - 1, 1000},          {1 - rowBytes, 1000}, {0, 1000},
                                          {rowBytes, mClip.mHeight - 1}, {-rowBytes, -1000},   {INT32_MIN, 1}};
    for (const auto& [pitch, rows] : shapes)
        EXPECT_EQ(mEncoder->EncodeFrame(tooSmall, pitch, 0, rows), kResult_EncoderFailure) << pitch << " x " << rows;
    // Numbers 2 and 3 carry on from 0 and 1, so the file must hold 0 to 3 with no trace of the
    // refused calls.
    EncodePictures(2, 2);
    EXPECT_EQ(mEncoder->EndEncode(), kResult_Success);
    ExpectFileHolds(4);
}

TEST_P(BothEncoders, ReportAFileThatCannotBeWritten)
{
    const std::filesystem::path goodPath = mPath;
    mSettings->mFrameCount = 1;
    // The first path can be opened but fails on writing; the second lies in a folder that does not
    // exist.
    for (const std::filesystem::path& path : {std::filesystem::path("/dev/full"), mFolder.Path() / "no/such"}) {
        SCOPED_TRACE(path);
        mPath = path;
        // With one picture the failure may show only in EndEncode; with 100 it has to stop the
        // loop.
        for (const int count : {1, 100}) {
            Result result = StartStream();
            for (int number = 0; number < count && !Failed(result); ++number)
                result = mClip.Encode(*mEncoder, number);
            // A long export must not run to its end before it is told.
            EXPECT_TRUE(count == 1 || result == kResult_EncoderFailure);
            EXPECT_EQ(mEncoder->EndEncode(), kResult_EncoderFailure);
        }
    }

    mPath = goodPath;
    ASSERT_EQ(StartStream(), kResult_Success);
    EncodePictures(3);
    EXPECT_EQ(mEncoder->EndEncode(), kResult_Success);
    ExpectFileHolds(3);
}

TEST_P(BothEncoders, FinishAnOpenStreamBeforeTheNext)
{
    ASSERT_EQ(StartStream(), kResult_Success);
    EncodePictures(5);
    mSettings->mOutputPath += u".next";
    EXPECT_EQ(mEncoder->StartEncode(), kResult_Success);
    // mPath was left alone, so this reads the first stream, which nothing but the second
    // StartEncode has ended.
    ExpectFileHolds(5);
}

TEST_P(BothEncoders, WorkAfterTenRestartsWhileTheHostKeepsAnOldOne)
{
    const EncoderPtr oldest = mEncoder;
    // Rounds 0 to 10 make eleven streams, of which the first and the last are decoded.
    for (int round = 0; round <= 10; ++round) {
        ASSERT_EQ(StartStream(), kResult_Success) << "round " << round;
        EncodePictures(8);
        EXPECT_EQ(mEncoder->EndEncode(), kResult_Success);
        if (round % 10 == 0)
            ExpectFileHolds(8);

        Stop();
        // mEncoder and oldest are still held here, so Stop itself has to give the handles back,
        // not the end of the last pointer.
        EXPECT_EQ(Simulation::LiveHandles(), (std::map<std::string, size_t>()));
        mEncoder.reset();
        StartWith(GetParam());
    }
}

TEST_P(BothEncoders, KeepWhatTheyTookWhenTheLibraryEndsUnderThem)
{
    ASSERT_EQ(StartStream(), kResult_Success);
    std::atomic<int> taken = 0;
    // taken is both the count and the number of the next picture. It grows only after a success,
    // so it ends as the number of pictures the file must hold.
    std::thread host([&] {
        while (!Failed(mClip.Encode(*mEncoder, taken))) {
            ++taken;
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(Eventually([&] { return taken >= 5; }));
    // Ends the library while the other thread is still encoding. EndEncode has not been called, so
    // Stop has to finish the file.
    Stop();
    // Until the thread is joined, taken may still grow.
    host.join();
    ExpectFileHolds(taken);

    EXPECT_FALSE(mEncoder->IsAvailable());
    EXPECT_FALSE(EncoderManager::GetEncoder(GetParam(), kHwAccCodecType_H264));
    EXPECT_EQ(mEncoder->Terminate(), kResult_EncoderFailure);
    EXPECT_EQ(mEncoder->EndEncode(), kResult_EncoderFailure);
    EXPECT_EQ(Simulation::LiveHandles(), (std::map<std::string, size_t>()));
}

} // namespace
} // namespace ZV::Testing
