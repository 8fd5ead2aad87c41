// The decoder's framework without a codec, on either kind of device.

#include "Decoder/DecoderBase.h"

#include "DeviceBuffer.h"
#include "Fixtures.h"
#include "GOPRecord.h"
#include "Picture.h"

#include <moxmediatypes/PixelFormats.h>

#include <cstring>

namespace ZV::Testing {
namespace {

// Channels run blue, green, red, alpha, in step with the BGRA output format below.
constexpr Pixel kBlue{1, 0, 0, 1};
constexpr Pixel kGreen{0, 1, 0, 1};
// The colour that a frame is expected to hold after its decoding has failed.
constexpr Pixel kRed{0, 0, 1, 1};

/// Every GOP is four pictures from the requested one on: a blue one, and three green ones.
class DecoderBaseTest final : public DecoderBase
{
public:
    explicit DecoderBaseTest(const DevicePtr& device) : DecoderBase(device) {}
    // Stops the decoding while this class is still whole. Left to the base destructor, a running
    // request could call DecodeGOP or read mThrows after this part of the object was gone.
    ~DecoderBaseTest() override { TerminateAndFlush(); }

    // Atomic, because a test changes it while decoding may be running on another thread.
    std::atomic<bool> mThrows = false;

private:
    void DecodeGOP(const DecodeRequest& request) override
    {
        // Taken before anything else, so requests stay pending for as long as a test holds the
        // device. If the throw below is reached, unwinding releases it.
        const ExclusiveAccess access(*request.mDevice);
        if (mThrows)
            throw std::runtime_error("no picture");
        for (int64_t index = request.mFrameNumber; index < request.mFrameNumber + 4; ++index) {
            // Frames for which no destination is found are passed over.
            if (const VideoFrameRef frame = FindDestinationFrame(request, index)) {
                // The colour tells how a frame came about: blue if it was the one requested, green
                // if it was made along with another. Tests use this to tell a new decoding from a
                // cached frame.
                const auto color = std::bit_cast<float4>(index == request.mFrameNumber ? kBlue : kGreen);
                EXPECT_EQ(FillFailedFrame(request.mDevice, frame, &color), kResult_Success);
                // The event is enqueued after the fill, so it completes only once the colour has
                // been written.
                DeliverFrame(request, index, frame, EnqueueCompletionEvent(*request.mDevice));
            }
        }
    }

    PixelFormat GetOutputPixelFormat(const GOPRecord&, moxmediatypes::FieldType) const override
    {
        // Floating point holds the test colours exactly, so they can be compared for equality.
        return moxmediatypes::kPixelFormat_BGRA_4444_32f;
    }
};

class DecoderFrameworkTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        mDecoder.emplace(mDevice);
        // A decoder refuses requests until it has been initialized.
        EXPECT_EQ(GetFrame(0, 1), kResult_Failure);
        ASSERT_EQ(mDecoder->Initialize(), kResult_Success);
    }

    // The position is the fraction numerator / denominator, which the decoder rounds to a frame
    // number; the size is always 1x1.
    Result GetFrame(int64_t numerator, int64_t denominator)
    {
        return mDecoder->GetFrame(mSource, mFrame, {}, numerator, denominator, 1, 1, {}, {}, {});
    }

    VideoFrameRef Request(int64_t frameNumber) { return RequestFrame(*mDecoder, mSource, frameNumber); }

    // The result of the wait is ignored on purpose, since the colour of a failed frame is of
    // interest too. One pixel is the whole picture.
    static Pixel ColorOf(const VideoFrameRef& frame)
    {
        WaitForPicture(frame);
        Pixel pixel;
        std::memcpy(&pixel, ReadDecodedFrame(frame).data(), sizeof(pixel));
        return pixel;
    }

    // An empty stream will do, because this decoder's DecodeGOP never reads it.
    const VideoFrameRef mSource = MakeGOPFrame({}, 1, 1);
    VideoFrameRef mFrame;
    // Optional, since it can be built only when SetUp has a device, and a test may drop it before
    // a restart. As the last member it is destroyed before the frames.
    std::optional<DecoderBaseTest> mDecoder;
};

TEST_F(DecoderFrameworkTest, PositionsThatRoundAlikeShareAPendingFrame)
{
    // Halves round up, towards positive infinity: 5/2 gives 3, but -3/2 gives -1. Signs may stand
    // on either part. The last two rows overflow if half the denominator is simply added or
    // INT64_MIN is negated.
    const int64_t cases[][3] = {{5, 2, 3},
                                {7, 2, 4},
                                {7, 3, 2},
                                {-3, 2, -1},
                                {4, -2, -2},
                                {-6, 4, -1},
                                {INT64_MAX, INT64_MAX - 1, 1},
                                {INT64_MIN, INT64_MIN, 1}};
    for (const auto& [numerator, denominator, frameNumber] : cases) {
        ASSERT_EQ(GetFrame(numerator, denominator), kResult_Success);
        // Nothing has been decoded yet, so equal frames mean that the second request joined the
        // first one's pending frame.
        EXPECT_EQ(mFrame, Request(frameNumber)) << numerator << "/" << denominator;
        EXPECT_NE(mFrame, Request(frameNumber + 1));
    }
}

TEST_F(DecoderFrameworkTest, DeliversToThoseWhoWaitAndCachesTheRest)
{
    // One decoding from 10 on makes 10 blue and 11, 12 and 13 green. Frame 12 is wanted too, so it
    // goes to its waiter, and 11 and 13 are left for the cache.
    const VideoFrameRef first = Request(10);
    const VideoFrameRef third = Request(12);
    // A frame's holder may replace its event, and whoever kept the first still gets an answer.
    const ZUZ::InterfaceRef<ICompletionEventVideoFrame> completion(third);
    const EventPtr event = completion->GetCompletionEvent();
    completion->SetCompletionEvent({});
    EXPECT_FALSE(event->IsComplete());
    mAccess.reset();

    EXPECT_EQ(ColorOf(first), kBlue);
    ASSERT_TRUE(Eventually([&] { return event->IsComplete(); }));
    // Puts the event back, so that the frame can be waited for in the usual way.
    completion->SetCompletionEvent(event);
    EXPECT_EQ(ColorOf(third), kGreen);
    EXPECT_EQ(mDevice->GetDeviceMemoryManager()->GetFrameCache().GetCount(), 2u);
    EXPECT_EQ(ColorOf(Request(13)), kGreen);
    EXPECT_EQ(Request(11), Request(11));
    // Frame 12 was handed out and not kept, so this request starts a new decoding at 12, whose
    // first frame is blue. From the cache it would be green.
    EXPECT_EQ(ColorOf(Request(12)), kBlue) << "a frame that was delivered is not cached";
}

TEST_F(DecoderFrameworkTest, ReadsARecordOnlyWhereTheCPUCanReachIt)
{
    if (IsCUDA()) {
        // Such a device offers its device frames to the CPU as well, and their memory is still a device address.
        mDecoder.reset();
        Simulation::Set("CUDA_INTEGRATED", 1);
        Restart();
        mDecoder.emplace(mDevice);
        ASSERT_EQ(mDecoder->Initialize(), kResult_Success);
    }
    const auto record = ZUZ::InterfaceRef<IB::IVideoFrameMemoryAccess>(mSource);
    const std::span bytes(static_cast<const uint8_t*>(record->GetPixelData()), record->GetPixelDataSize());

    struct Case
    {
        const char* mName;
        decltype(CreateGPUVideoFrame)* mCreate;
        // The numbers are far enough apart that the four frames made for 0 do not include 10. Each
        // source therefore needs a decoding of its own, and its frame is blue.
        int64_t mFrameNumber;
    };
    const Case cases[] = {{"in host memory", CreateHostMemoryVideoFrame, 0},
                          {"in device memory", CreateGPUVideoFrame, 10}};
    std::vector<VideoFrameRef> decoded;
    for (const auto& [name, create, frameNumber] : cases) {
        SCOPED_TRACE(name);
        VideoFrameRef source;
        ASSERT_EQ(create(source, mDevice, moxmediatypes::kPixelFormat_H264, 1, 1, {}, {}, {}, 0, bytes.size(), {}, {}),
                  kResult_Success);
        const bool inDeviceMemory = create == CreateGPUVideoFrame;
        const ZUZ::InterfaceRef<IHostVideoFrame> mapping(source);
        // With separate memory the device frame has no host interface at all, and asking for one
        // throws instead of returning a failure.
        if (inDeviceMemory && !mDevice->GetInfo().mUnifiedMemory) {
            EXPECT_FALSE(mapping);
            EXPECT_THROW(mDecoder->GetFrame(source, mFrame, {}, frameNumber, 1, 1, 1, {}, {}, {}),
                         ZUZ::NullInterfaceException);
            continue;
        }
        // A CUDA device address cannot be written by the CPU, so the record is copied there
        // through the device. Other frames are mapped, filled and unmapped again.
        if (IsCUDA() && inDeviceMemory) {
            WriteDeviceMemory(*mDevice, ZUZ::InterfaceRef<IGPUVideoFrameMemoryAccess>(source)->GetPixelData(),
                              bytes.data(), bytes.size());
        } else {
            mapping->MapHostMemory();
            std::memcpy(ZUZ::InterfaceRef<IB::IVideoFrameMemoryAccess>(source)->GetPixelData(), bytes.data(),
                        bytes.size());
            mapping->UnmapHostMemory();
        }

        // Only CUDA's host memory is read as it is; an OpenCL frame has to be mapped first.
        const bool isReadable = IsCUDA() && !inDeviceMemory;
        VideoFrameRef frame;
        EXPECT_EQ(mDecoder->GetFrame(source, frame, {}, frameNumber, 1, 1, 1, {}, {}, {}),
                  isReadable ? kResult_Success : kResult_Failure);
        EXPECT_EQ(!!frame, isReadable);
        // The same source that was refused while unmapped has to be accepted once it is mapped.
        if (!IsCUDA()) {
            mapping->MapHostMemory();
            EXPECT_EQ(mDecoder->GetFrame(source, frame, {}, frameNumber, 1, 1, 1, {}, {}, {}), kResult_Success);
            mapping->UnmapHostMemory();
        }
        if (frame)
            decoded.push_back(frame);
    }

    mAccess.reset();
    // CUDA reads only the host frame. OpenCL reads that one too, and the device frame as well if
    // memory is unified, which makes two.
    EXPECT_EQ(decoded.size(), IsCUDA() || !mDevice->GetInfo().mUnifiedMemory ? 1u : 2u);
    for (const VideoFrameRef& frame : decoded)
        EXPECT_EQ(ColorOf(frame), kBlue);
}

TEST_F(DecoderFrameworkTest, DoesNotServeACachedFrameWhoseWorkFailed)
{
    if (IsCUDA() || !CanSteerDriver())
        GTEST_SKIP() << "Only the OpenCL simulator fails work and then goes on.";
    Simulation::Set("OPENCL_WORK_FAILS", 1);
    // The decoding of frame 0 also makes frames 1 to 3, whose work fails with it.
    const VideoFrameRef first = Request(0);
    mAccess.reset();
    EXPECT_FALSE(WaitForPicture(first));
    // The failing work has to be over before the setting is changed back, or part of it might
    // succeed.
    Finish();

    Simulation::Set("OPENCL_WORK_FAILS", 0);
    Finish();
    // Blue shows that frame 1 was decoded anew; the cached one from the failed pass would have
    // been green.
    EXPECT_EQ(ColorOf(Request(1)), kBlue);
}

TEST_F(DecoderFrameworkTest, FailsAFrameWhoseDecodingThrows)
{
    mAccess.reset();
    mDecoder->mThrows = true;
    const VideoFrameRef frame = Request(0);
    // An exception must not leave the caller waiting: the frame still completes, as a failure, is
    // filled with red and leaves one assertion behind.
    EXPECT_FALSE(WaitForPicture(frame));
    EXPECT_EQ(ColorOf(frame), kRed);
    EXPECT_EQ(TakeAssertions().size(), 1u);

    mDecoder->mThrows = false;
    // The failure is not remembered: the same number is decoded again, although the failed frame
    // is still held.
    EXPECT_EQ(ColorOf(Request(0)), kBlue);
}

} // namespace
} // namespace ZV::Testing
