// Bad records, damaged streams and a failing driver.

#include "DecodeFixture.h"

#include <IB/HostVideoFrame.h>
#include <boost/rational.hpp>
#include <moxmediatypes/PixelFormats.h>

#include <random>

namespace ZV::Testing {
namespace {

// The header lies at the start of the frame's pixel data. The reference points into the frame, so
// a write through it changes the record itself, and the frame must outlive it.
GOPRecordHeader& HeaderOf(const VideoFrameRef& source)
{
    return *static_cast<GOPRecordHeader*>(ZUZ::InterfaceRef<IB::IVideoFrameMemoryAccess>(source)->GetPixelData());
}

TEST_F(DecodeTest, RefusesWhatItCannotServe)
{
    const StreamClip& clip = SmallClip();
    VideoFrameRef frame;
    // The defaults make a good request, so a call names just the argument that is wrong.
    const auto getFrame = [&](const VideoFrameRef& source, int width = 64, int64_t denominator = 1) {
        return mDecoder->GetFrame(source, frame, {}, 0, denominator, width, 32, {}, {}, {});
    };

    EXPECT_EQ(getFrame(IB::CreateHostVideoFrame(moxmediatypes::kPixelFormat_H264, 64, 32, {.mDataSize = 55})),
              kResult_Failure);
    // One byte more than there is, a length that becomes 1 if cut to 32 bits, and one that wraps
    // to 0 if 56 is added to it. Refusing all three takes a comparison that neither narrows nor
    // overflows.
    for (const uint64_t length : {uint64_t{clip.mStream.size() + 1}, (uint64_t{1} << 32) + 1, UINT64_MAX - 55}) {
        const VideoFrameRef source = clip.Source();
        HeaderOf(source).mPayloadLength = length;
        EXPECT_EQ(getFrame(source), kResult_Failure) << length;
    }
    EXPECT_EQ(getFrame(clip.Source(), 0), kResult_Failure);
    EXPECT_EQ(getFrame(clip.Source(), INT32_MAX), kResult_OutOfMemory);
    EXPECT_THROW(getFrame(clip.Source(), 64, 0), boost::bad_rational);
    EXPECT_THROW(getFrame(nullptr), ZUZ::NullInterfaceException);
    // None of the calls may hand out a frame, not even those that throw, and none may get as far
    // as creating a parser.
    EXPECT_FALSE(frame);
    EXPECT_EQ(Simulation::CallCount("cuvidCreateVideoParser"), 0u);
}

TEST_F(DecodeTest, FillsAFrameWhosePictureIsNotInItsGOP)
{
    // The GOP starts with frame 10, so 9 lies before it.
    const VideoFrameRef source = SmallClip().Source({.mFirstFrameNumber = 10});
    const VideoFrameRef frame = Request(source, 9);
    EXPECT_TRUE(ShowsFailure(frame));
    // Asking again has to start afresh and not return the frame that failed.
    EXPECT_NE(Request(source, 9), frame) << "the failed frame is still pending";
    EXPECT_TRUE(ShowsFailure(RequestAtSize(source, 20, 37, 21)));
    EXPECT_TRUE(ShowsFailure(RequestAtSize(SmallClip().Source(), 0, 4098, 2))) << "beyond what the hardware scales to";
}

TEST_F(DecodeTest, GetsOverDamagedStreams)
{
    const StreamClip& clip = SmallClip();
    EXPECT_TRUE(ShowsFailure(Request(MakeGOPFrame({}, 64, 32), 0)));
    EXPECT_TRUE(ShowsFailure(Request(MakeGOPFrame(FFmpeg::MakeStream(64, 32, 1, "-pix_fmt yuv444p"), 64, 32), 0)));

    // The fixed seed gives the same damage on each run, so a round that fails can be repeated.
    std::mt19937 random(1);
    int failures = 0;
    constexpr int kRounds = 60;
    // The remainder by 3 picks the damage: 0 cuts the stream at a random length, which may be 0; 1
    // makes two bit flips within the first 40 bytes; 2 makes four flips anywhere.
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        FFmpeg::Bytes damaged = clip.mStream;
        // The first bytes are the parameter sets, which a flip anywhere would seldom hit.
        constexpr size_t kParameterSetBytes = 40;
        if (round % 3 == 0)
            damaged.resize(random() % damaged.size());
        for (int flip = 0; flip < round % 3 * 2; ++flip)
            damaged[random() % (round % 3 == 1 ? kParameterSetBytes : damaged.size())] ^= 1 << random() % 8;

        const VideoFrameRef frame = Request(MakeGOPFrame(damaged, 64, 32), round % clip.Length());
        // A damaged stream may still give a picture, whose content is not compared. If it gives
        // none, the frame has to show the failure.
        if (!WaitForPicture(frame)) {
            ++failures;
            EXPECT_TRUE(ShowsFailure(frame));
        }
        // A good stream after each damaged one shows that the decoder has recovered.
        EXPECT_TRUE(Shows(Request(clip.Source(), 9), clip, 9));
    }
    // Both outcomes have to occur, or the rounds would have tried just one of the two paths.
    EXPECT_GT(failures, 0);
    EXPECT_LT(failures, kRounds);
}

TEST_F(DecodeTest, NeitherDeliversNorCachesAPictureThatWasNotCopied)
{
    const StreamClip& clip = SmallClip();
    for (const char* call : {"cuvidMapVideoFrame64", "cuLaunchGridAsync"}) {
        SCOPED_TRACE(call);
        const VideoFrameRef source = clip.Source();
        // Counted from picture 0, the third call is the one for picture 2, so the failure hits the
        // very picture that is asked for.
        Simulation::FailCall(3, Simulation::Failure::kOnce, call);
        EXPECT_TRUE(ShowsFailure(Request(source, 2)));

        const VideoFrameRef other = clip.Source();
        Simulation::FailCall(3, Simulation::Failure::kOnce, call);
        // Here the failure hits a picture on the way to the one asked for, and picture 9 must
        // still arrive.
        EXPECT_TRUE(Shows(Request(other, 9), clip, 9));
        // The name proves that the failure did strike.
        EXPECT_EQ(Simulation::StopFailing(), call);
        // Had the failed copy been cached, this request would show it.
        EXPECT_TRUE(Shows(Request(other, 2), clip, 2));
        WaitUntilIdle();
    }

    // With no kernel there is no fill either, but the event still tells.
    Simulation::FailCall(1, Simulation::Failure::kFromThenOn, "cuLaunchGridAsync");
    const uint64_t cached = Cache().GetCount();
    EXPECT_FALSE(WaitForPicture(Request(clip.Source(), 2)));
    EXPECT_EQ(Cache().GetCount(), cached);
}

TEST_F(DecodeTest, MakesRoomForADecoderThatTheDriverRefuses)
{
    const StreamClip clip(160, 96, 10);
    moxcore::debug::SetTraceLevel("GPU264Decode", 4);
    const auto request = [&](int width, int height) {
        return WaitForPicture(RequestAtSize(clip.Source(), 0, width, height));
    };

    // The driver makes two at most, and the third size finds both of them idle in the cache.
    Simulation::Set("NVCUVID_MAX_DECODERS", 2);
    // Three sizes are one more than the limit allows, so a decoder has to be given up for another
    // to be made. The second round asks for sizes whose decoders may have gone in the first.
    for (int round = 0; round < 2; ++round) {
        for (const auto& [width, height] : {std::pair{160, 96}, {320, 192}, {80, 48}})
            EXPECT_TRUE(request(width, height)) << width << "x" << height << " in round " << round;
    }
    EXPECT_TRUE(Shows(Request(clip.Source(), 3), clip, 3));

    // Device memory that the frame cache has filled with the pictures that nobody asked for.
    Simulation::Set("NVCUVID_MAX_DECODERS", 6);
    // This is 200 MiB. The limit on decoders was raised first, so that memory is what runs short.
    Simulation::Set("CUDA_MEMORY_BUDGET", int64_t{200} << 20);
    for (int record = 0; record < 4; ++record)
        EXPECT_TRUE(request(2048, 2048)) << "record " << record;
    // Four times the pixels of the pictures before it, asked for once those have taken their share
    // of the memory.
    EXPECT_TRUE(request(4096, 4096));
    EXPECT_EQ(TakeTraces(), std::vector<std::string>()) << "a refusal that the second try gets over is no failure";
}

TEST_F(DecodeTest, APartialPurgeGivesBackTheIdleDecoders)
{
    const StreamClip& clip = SmallClip();
    for (const int width : {64, 32})
        EXPECT_TRUE(WaitForPicture(RequestAtSize(clip.Source(), 0, width, 32)));
    // The purge gives back idle decoders, so the work has to be over first.
    WaitUntilIdle();
    {
        const ExclusiveAccess access(*mDevice);
        // One below the level that purges everything. The block around it ends the exclusive
        // access before the next request.
        mDevice->GetDeviceMemoryManager()->Purge(kPurgeEverything - 1);
    }
    EXPECT_FALSE(Simulation::LiveHandles().contains("CUvideodecoder"));
    // The driver's decoders are gone, but the object that manages them is still the device's
    // decoder.
    EXPECT_EQ(Decoder::GetDecoder(mDevice), mDecoder);

    // With none to be had the frame fails, and the trace says why. Asking again tries again.
    moxcore::debug::SetTraceLevel("GPU264Decode", 4);
    Simulation::Set("NVCUVID_MAX_DECODERS", 0);
    // Kept for the last request of the test, so that the second try is made on the same record
    // that failed.
    const VideoFrameRef source = clip.Source();
    EXPECT_TRUE(ShowsFailure(Request(source, 0)));
    const std::vector<std::string> traces = TakeTraces();
    EXPECT_EQ(traces.size(), 1u);
    // The check of the size does not end the test, so an empty list has to be ruled out before
    // traces[0] is read.
    EXPECT_TRUE(!traces.empty() &&
                traces[0].ends_with(
                    "<GPU264Decode> <4> DecoderCUDA - Unable to create a decoder for pictures of 64x32 at 64x32\r\n"))
        << ::testing::PrintToString(traces);
    Simulation::Set("NVCUVID_MAX_DECODERS", 1);
    EXPECT_TRUE(Shows(Request(source, 0), clip, 0));
}

TEST_F(DecodeTest, FailsEveryFrameOnceTheDeviceHasFaulted)
{
    EXPECT_TRUE(WaitForPicture(Request(SmallClip().Source(), 9)));
    Simulation::Set("CUDA_WORK_FAILS", 1);
    const VideoFrameRef source = SmallClip().Source();
    // Checks just that no picture is reported, because the fill that ShowsFailure() looks for
    // would itself need a working device.
    for (const int index : {9, 0})
        EXPECT_FALSE(WaitForPicture(Request(source, index)));
}

TEST_F(DecodeTest, NeverPassesOffAWrongPictureWhicheverCallFails)
{
    // The pictures are 0 to 2, so the request for 3 below fails and takes the path that fills a
    // frame.
    const StreamClip clip(48, 16, 3);
    // Loads both kernels. One that is not found stays missing for as long as the context lasts.
    EXPECT_TRUE(ShowsFailure(Request(clip.Source(), 3)));

    // Fails one driver call per round, a later one each time, until a round ends without a
    // failure.
    for (uint64_t nth = 1;; ++nth) {
        // A new decoder in each round makes its set-up calls count again, so that nth can fall on
        // one of them.
        mDecoder->TerminateAndFlush();
        mDecoder = Decoder::GetDecoder(mDevice);

        const VideoFrameRef source = clip.Source();
        Simulation::FailCall(nth);
        const VideoFrameRef frame = RequestAtSize(source, 2, 48, 16);
        const auto future =
            frame ? ZUZ::InterfaceRef<ICompletionEventVideoFrame>(frame)->GetCompletionEvent() : nullptr;
        // Waits until the outcome is queued before the failures are stopped; any sooner, the nth
        // call might not have been reached. A request that gave no frame has nothing to wait for.
        ASSERT_TRUE(Eventually([&] { return !future || static_cast<FutureEvent&>(*future).GetQueuedEvent(); }));
        const std::string failed = Simulation::StopFailing();
        SCOPED_TRACE(failed);

        // Failing is allowed, a wrong picture is not: a frame reported as good must show picture
        // 2.
        if (frame && WaitForPicture(frame)) {
            EXPECT_TRUE(Shows(frame, clip, 2));
        }
        // The same record has to give its pictures once the failure is over, so nothing of it may
        // have stuck in the decoder or the cache.
        for (int index = 0; index < clip.Length(); ++index)
            EXPECT_TRUE(Shows(Request(source, index), clip, index));
        if (failed.empty())
            break;
    }
}

} // namespace
} // namespace ZV::Testing
