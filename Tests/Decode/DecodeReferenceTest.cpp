// Good streams, held against the ffmpeg program's decoding of them.

#include "DecodeFixture.h"

#include <limits>
#include <numeric>
#include <random>
#include <regex>
#include <thread>

namespace ZV::Testing {
namespace {

using moxmediatypes::kFieldType_LowerFirst;
using moxmediatypes::kFieldType_Progressive;
using moxmediatypes::kFieldType_UpperFirst;

// Builds one list of checks, one for each picture of each clip, and runs the whole list on three
// threads at once, so each picture is asked for three times from one shared source. The 25 + 7 + 7
// + 5 pictures make 44 checks a thread.
TEST_F(DecodeTest, GivesFFmpegsPicturesToSeveralThreadsInAnyOrder)
{
    const struct
    {
        StreamClip mClip;
        // Frame numbers start where the options say, so picture 2 of the clip that starts at 100
        // is requested as 102. The start at 2^40 fails if a number passes through 32 bits.
        GOPOptions mOptions;
    } gops[] = {
        {StreamClip(64, 48, 25), {}},
        {StreamClip(70, 38, 7, "-r 30000/1001"), {.mFirstFrameNumber = int64_t{1} << 40}},
        {StreamClip(64, 64, 7, "-flags +ildct+ilme -top 1"),
         {.mFirstFrameNumber = 100, .mFieldType = kFieldType_UpperFirst}},
        {StreamClip(50, 18, 5, "-bf 0 -pix_fmt yuvj420p"),
         {.mFirstFrameNumber = 7, .mIsVideoRange = false, .mIs709 = false}},
    };
    std::vector<std::function<void()>> checks;
    for (const auto& gop : gops) {
        const VideoFrameRef source = gop.mClip.Source(gop.mOptions);
        for (int index = 0; index < gop.mClip.Length(); ++index) {
            // The reference is to the array element, which outlives the threads; source and index
            // change with the loops and have to be captured by value.
            checks.emplace_back([this, &gop, source, index] {
                EXPECT_TRUE(Shows(Request(source, gop.mOptions.mFirstFrameNumber + index), gop.mClip, index))
                    << "width " << gop.mClip.mVideo.mWidth;
            });
        }
    }

    // Declared after the clips and the checks, so it is destroyed first, and the joins in its
    // destructor end the threads while what they use still exists.
    std::vector<std::jthread> threads;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        // Shuffling changes the list, so each thread needs a copy of its own, and the lambda has
        // to be mutable. The fixed seeds repeat the same orders in each run.
        threads.emplace_back([checks, seed]() mutable {
            std::shuffle(checks.begin(), checks.end(), std::mt19937(seed));
            for (const auto& check : checks)
                check();
        });
    }
}

TEST_F(DecodeTest, PicturesConvertToTheColourThatWasEncoded)
{
    // Channels run blue, green, red, alpha, so the encoder's colour 0xe09020 appears here with its
    // bytes reversed.
    constexpr Pixel kOrange{0x20 / 255.0f, 0x90 / 255.0f, 0xe0 / 255.0f, 1};
    // By range flag + 2 * matrix flag.
    const char* const frameFormats[] = {"nv11", "nv13", "nv10", "nv12"};
    const char* const fieldFormats[] = {"nvi1", "nvi3", "nvi0", "nvi2"};

    // Bit 0 is the range and bit 1 the matrix. With flags at 2 the stream is full range with the
    // BT.709 matrix, and the expected names are nv10 and nvi0.
    for (int flags = 0; flags < 4; ++flags) {
        GOPOptions options{.mIsVideoRange = (flags & 1) != 0, .mIs709 = (flags & 2) != 0};
        // The filter converts from RGB with the very range and matrix that the options announce.
        // The low quantiser keeps the coding loss small enough for the tight tolerance below.
        const FFmpeg::Bytes stream = FFmpeg::Run(
            std::string("-f lavfi -i color=0xe09020:size=50x32,format=rgb24,scale=flags=accurate_rnd:out_range=") +
            (options.mIsVideoRange ? "tv" : "pc") + ":out_color_matrix=" + (options.mIs709 ? "bt709" : "bt601") +
            ",format=yuv420p -frames:v 1 -c:v libx264 -qp 1 -f h264");
        for (const auto fieldType : {kFieldType_Progressive, kFieldType_LowerFirst}) {
            const char* name = (fieldType == kFieldType_Progressive ? frameFormats : fieldFormats)[flags];
            SCOPED_TRACE(name);
            // The two sources have one identifier, and differ in their field type alone.
            options.mFieldType = fieldType;
            const VideoFrameRef source = MakeGOPFrame(stream, 50, 32, options);
            const VideoFrameRef frame = Request(source, 0);
            ASSERT_TRUE(WaitForPicture(frame));
            EXPECT_EQ(frame->GetPixelFormat().mName,
                      moxmediatypes::MakePixelFormatName({name[0], name[1], name[2], name[3], 0}));
            // The tolerance of 0.01 is about two and a half steps of 255, which leaves room for
            // rounding in the conversion and the coding but not for a wrong matrix or range.
            EXPECT_TRUE(PicturesMatch(ToRGB(frame), Picture(50, 32, kOrange), 0.01f));
            // The stream holds a single picture, so number 1 lies past its end.
            EXPECT_TRUE(ShowsFailure(Request(source, 1)));
        }
    }
}

TEST_F(DecodeTest, ParsesAGOPOnceForAllItsPictures)
{
    const StreamClip& clip = SmallClip();
    moxcore::debug::SetTraceLevel("GPU264Decode", 6);

    // Those that were not asked for come from the cache.
    const VideoFrameRef source = clip.Source();
    EXPECT_TRUE(Shows(Request(source, 4), clip, 4));
    // The wait above was for picture 4 alone. The other nine of the ten may reach the cache later,
    // so their count has to be polled.
    ASSERT_TRUE(Eventually([&] { return Cache().GetCount() == 9; }));
    for (const int index : {9, 0, 1, 2, 3, 5, 6, 7, 8})
        EXPECT_TRUE(Shows(Request(source, index), clip, index));
    // Still one parse after ten requests, so the nine that followed the first came from the cache.
    EXPECT_EQ(Simulation::CallCount("cuvidParseVideoData"), 1u);

    // The one that was belongs to its caller. Decoding it again copies no other.
    EXPECT_TRUE(Shows(Request(source, 4), clip, 4));
    // The requested picture can arrive before its GOP has been worked through, and a surface
    // mapped after the count was read would go unseen.
    WaitUntilIdle();
    // Ten surfaces were mapped for the first pass and one for the repeat: 10 + 1 = 11.
    EXPECT_EQ(Simulation::CallCount("cuvidMapVideoFrame64"), 11u);

    // Requests that queue up behind the first, or come while it is served, are answered by it.
    Simulation::Reset();
    const VideoFrameRef other = clip.Source();
    std::vector<VideoFrameRef> frames;
    // Requests go out from the last picture to the first, and inserting at the front leaves
    // picture n at frames[n].
    for (int index = clip.Length() - 1; index >= 0; --index)
        frames.insert(frames.begin(), Request(other, index));
    for (int index = 0; index < clip.Length(); ++index)
        EXPECT_TRUE(Shows(frames[index], clip, index));
    EXPECT_EQ(Simulation::CallCount("cuvidParseVideoData"), 1u);

    // The first two traces belong to the first decoding, its begin and its end, with nothing else
    // traced between them.
    const std::vector<std::string> traces = TakeTraces();
    ASSERT_GE(traces.size(), 2u);
    EXPECT_TRUE(traces[0].ends_with("<GPU264Decode> <6> Begin - DecodeGOP\r\n")) << traces[0];
    EXPECT_TRUE(std::regex_search(traces[1], std::regex(R"(End - DecodeGOP \[00:\d\d:\d\d\.\d{6} elapsed\])")));
}

TEST_F(DecodeTest, NumbersThePicturesOfEachSequenceAtItsOwnRate)
{
    // Ten pictures at each rate, the second sequence in other colours.
    const auto makeClip = [](const std::string& rate, int hue) {
        // The hue turns by 11 degrees a picture, so neighbours differ in colour as well as in
        // content. B-frames make the decoding order differ from the display order, and ten
        // pictures fill one GOP.
        return StreamClip(FFmpeg::Run("-f lavfi -i testsrc2=rate=" + rate +
                                      ":size=160x96,hue=h=" + std::to_string(hue) +
                                      "+11*n -frames:v 10 -c:v libx264 -threads 1 -pix_fmt yuv420p -g 10 "
                                      "-x264-params bframes=2 -f h264"));
    };
    const struct
    {
        const char *mFirst, *mSecond;
        // With -7, picture 0 is requested as -7, the first picture of the second sequence as 3,
        // and the last request is for 15.
        int64_t mFirstFrameNumber;
    } cases[] = {{"25", "50", 0}, {"50", "25", 0}, {"25", "30000/1001", -7}};
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.mFirst) + " then " + test.mSecond);
        const StreamClip first = makeClip(test.mFirst, 0);
        const StreamClip second = makeClip(test.mSecond, 180);
        // Raw H.264 streams can be joined by appending their bytes. The second brings its own
        // parameter sets and with them its own rate.
        FFmpeg::Bytes stream = first.mStream;
        stream.insert(stream.end(), second.mStream.begin(), second.mStream.end());
        const VideoFrameRef source = MakeGOPFrame(stream, 160, 96, {.mFirstFrameNumber = test.mFirstFrameNumber});

        // Ten pictures of each sequence and three more that do not exist. All are requested before
        // the first is checked.
        std::vector<VideoFrameRef> frames(23);
        for (int index = 0; index < 23; ++index)
            frames[index] = Request(source, test.mFirstFrameNumber + index);
        for (int index = 0; index < 10; ++index) {
            // The numbers run on across the join whatever the two rates are: request 10 has to
            // show picture 0 of the second clip, neither skipping nor repeating one.
            EXPECT_TRUE(Shows(frames[index], first, index));
            EXPECT_TRUE(Shows(frames[index + 10], second, index));
        }
        for (int index = 20; index < 23; ++index)
            EXPECT_TRUE(ShowsFailure(frames[index])) << "picture " << index << " is beyond the record";
    }
}

TEST_F(DecodeTest, ScalesToEachRequestsOwnSize)
{
    const StreamClip& clip = SmallClip();
    const VideoFrameRef source = clip.Source();

    // Both are pending when the smaller pictures come.
    mAccess.emplace(*mDevice);
    // Half the clip's 64x32 in each direction, pending together with a request at full size from
    // the same source.
    const VideoFrameRef half = RequestAtSize(source, 1, 32, 16);
    const VideoFrameRef whole = Request(source, 2);
    mAccess.reset();

    EXPECT_TRUE(Shows(whole, clip, 2));
    ASSERT_TRUE(WaitForPicture(half));
    // Two bilinear scalers may round differently, so the match is asked to be better than 40 dB
    // instead of exact.
    EXPECT_GT(FFmpeg::PSNR(ReadDecodedFrame(half), FFmpeg::Decode(clip.mStream, "scale=32:16:bilinear").mFrames[1]),
              40);
    // The bounds do not shrink with the requested size: a frame decoded at half size reports the
    // same ones as a frame at full size.
    EXPECT_EQ(Request(source, 3)->GetBounds(), half->GetBounds());
}

TEST_F(DecodeTest, GivesAnOddSizeThePictureAtTheEvenSizeOfItsFrame)
{
    const StreamClip& clip = SmallClip();
    // Identical pictures have an infinite PSNR, so this limit demands equality in every sample.
    constexpr double kExact = std::numeric_limits<double>::infinity();
    const FFmpeg::Video scaled = FFmpeg::Decode(clip.mStream, "scale=34:18:bilinear");
    const struct
    {
        int mWidth, mHeight;
        // Refers to the clip's video or to the scaled one, both of which outlive the table.
        const FFmpeg::Video& mExpected;
        double mLeastPSNR;
    } cases[] = {
        {63, 31, clip.mVideo, kExact}, {64, 31, clip.mVideo, kExact}, {63, 32, clip.mVideo, kExact},
        {33, 17, scaled, 40},          {34, 17, scaled, 40},
    };
    for (const auto& test : cases) {
        const VideoFrameRef frame = RequestAtSize(clip.Source(), 3, test.mWidth, test.mHeight);
        ASSERT_TRUE(WaitForPicture(frame)) << test.mWidth << "x" << test.mHeight;
        EXPECT_GE(FFmpeg::PSNR(ReadDecodedFrame(frame), test.mExpected.mFrames[3]), test.mLeastPSNR)
            << test.mWidth << "x" << test.mHeight;
    }
    // The sizes round up to even: 63x31, 64x31 and 63x32 become 64x32, while 33x17 and 34x17
    // become 34x18.
    EXPECT_EQ(Simulation::CallCount("cuvidCreateDecoder"), 2u) << "one for each even size";
}

TEST_F(DecodeTest, KeepsSixHardwareDecoders)
{
    // Widths 50 to 60 fill the six places. Asking for 50 again renews its use, so 62 has to
    // displace another decoder, and the last 50 finds its own still there. Displacing the first
    // one created would cost an eighth creation.
    for (const int width : {50, 52, 54, 56, 58, 60, 50, 62, 50})
        EXPECT_TRUE(WaitForPicture(RequestAtSize(SmallClip().Source(), 0, width, 17)));
    EXPECT_EQ(Simulation::CallCount("cuvidCreateDecoder"), 7u);
    EXPECT_EQ(Simulation::LiveHandles()["CUvideodecoder"], 6u);
}

TEST_F(DecodeTest, LeavesASurfaceAloneUntilItHasBeenCopied)
{
    const StreamClip& clip = SmallClip();
    // Few surfaces and slow mapping make the decoder run out of surfaces before the copies are
    // done.
    Simulation::Set("NVCUVID_SURFACES_USED", 4);
    Simulation::Set("NVCUVID_MAP_DELAY_MS", 5);
    moxcore::debug::SetTraceLevel("GPU264Decode", 4);

    // Even when the host holds the device for longer than the decoder expects.
    mAccess.emplace(*mDevice);
    const VideoFrameRef source = clip.Source();
    const VideoFrameRef first = Request(source, 0);
    // With the device held here no copy can be made, so the decoder has to report that it waited
    // too long for a surface.
    EXPECT_TRUE(Eventually([&] {
        const std::vector<std::string> traces = TakeTraces();
        return !traces.empty() && traces[0].ends_with("DecoderCUDA - Timeout waiting for surface\r\n");
    }));
    mAccess.reset();

    // A surface reused before its copy would show a later picture here, so the content proves that
    // the decoder went on waiting after its timeout.
    EXPECT_TRUE(Shows(first, clip, 0));
    for (int index = 1; index < clip.Length(); ++index)
        EXPECT_TRUE(Shows(Request(source, index), clip, index));
}

TEST_F(DecodeTest, KnowsWhatTheVideoEngineTakes)
{
    // The two durations are in the ratio 60 to 25: 25 times the first and 60 times the second both
    // give 254,016,000,000.
    constexpr int64_t k25 = 10'160'640'000;
    constexpr int64_t k60 = 4'233'600'000;
    const struct
    {
        int mWidth, mHeight;
        int64_t mDuration;
        // The modern engine takes 48x16 up to 4096x4096, the latter at k60 but not 9999 units
        // faster. The old one takes the long thin sizes but not 2048x1024. That is 128 x 64 = 8192
        // macroblocks, while 1920x1080 has 120 x 68 = 8160. Zero, negative and huge values have to
        // be refused without a division by zero or an overflow.
        bool mModern, mOld;
    } cases[] = {
        {1920, 1080, k25, true, true},    {4096, 2304, k60, true, false},
        {48, 16, k25, true, true},        {47, 16, k25, false, true},
        {48, 15, k25, false, true},       {4096, 4096, k60, true, false},
        {4112, 16, k25, false, true},     {4096, 4096, k60 - 9999, false, false},
        {48, 4097, k25, false, true},     {2048, 1024, k25, true, false},
        {1920, 1080, 0, false, false},    {1920, 1080, -k25, false, false},
        {-1920, 1080, k25, false, false}, {INT32_MAX, INT32_MAX, 1, false, false},
    };
    for (const bool isModern : {true, false}) {
        Simulation::Set("CUDA_CAPABILITY_MAJOR", isModern ? 3 : 2);
        Simulation::Set("CUDA_CAPABILITY_MINOR", isModern ? 0 : 1);
        // The capabilities are set first, so that the restarted device is created with them.
        Restart();
        for (const auto& test : cases) {
            // The corner at -8 catches code that takes the right edge for the width. The right
            // edge of the largest case is INT32_MAX - 8, and its width still fits 32 bits.
            const CRect rect{-8, -8, test.mWidth - 8, test.mHeight - 8};
            EXPECT_EQ(Decoder::CanDecode(mDevice, rect, test.mDuration, 0x34504d40),
                      isModern ? test.mModern : test.mOld)
                << test.mWidth << "x" << test.mHeight << " at " << test.mDuration;
            // The neighbouring format value has to be refused at each size, including those
            // accepted just above.
            EXPECT_FALSE(Decoder::CanDecode(mDevice, rect, test.mDuration, 0x34504d41));
        }
    }
}

} // namespace
} // namespace ZV::Testing
