/*
 * Makes video frames in device and in host memory and checks which interfaces they answer, how
 * they are cleared and copied, and how long their memory is kept. The fixture works with frames of
 * 4 by 2 kFloat pixels, 16 bytes a pixel and 128 a frame: Make creates one, and ReadOnDevice and
 * ReadOnHost bring its pixels into a Picture for comparison. Device work is asynchronous, so a
 * test about order blocks the device with a QueueHold, looks at the state and then releases it.
 * Results that depend on the platform are worked out from mUnifiedMemory and IsCUDA().
 */
#include "Fixtures.h"
#include "ManualEvent.h"
#include "Picture.h"
#include "QueueHold.h"

#include <IB/HostVideoFrame.h>
#include <boost/smart_ptr/make_shared.hpp>
#include <moxmediatypes/PixelFormats.h>

#include <cstring>
#include <future>

namespace ZV::Testing {
namespace {

constexpr Pixel kWhite = {1, 1, 1, 1};

// Asks the frame's object for another interface. One that it does not offer gives an empty
// reference rather than an exception, so `!!As<...>` can probe for it.
template <typename Interface>
ZUZ::InterfaceRef<Interface> As(const VideoFrameRef& frame)
{
    return ZUZ::InterfaceRef<Interface>(frame);
}

class VideoFrame : public DeviceTest
{
protected:
    // Both creation functions share one signature, so either can be passed. The result code is
    // dropped: the local reference starts out empty and a failed creation leaves it so, which the
    // caller sees as an empty frame. With a source, the new frame borrows the source's memory from
    // `offset` bytes on.
    VideoFrameRef Make(decltype(CreateGPUVideoFrame) create, const VideoFrameRef& source = {}, uint64_t offset = 0)
    {
        VideoFrameRef frame;
        create(frame, mDevice, kFloat, 4, 2, {}, moxmediatypes::kFieldType_Progressive, {}, offset, 0, {}, source);
        return frame;
    }

    Picture ReadOnDevice(const VideoFrameRef& frame)
    {
        Picture picture(4, 2);
        ReadDeviceMemory(*mDevice, As<IGPUVideoFrameMemoryAccess>(frame)->GetPixelData(), picture.mPixels.data(),
                         8 * sizeof(Pixel));
        return picture;
    }

    static Picture ReadOnHost(const VideoFrameRef& frame)
    {
        // The mapping comes before the read. On CUDA a clear takes an existing mapping away again,
        // so a caller cannot count on an earlier one.
        As<IHostVideoFrame>(frame)->MapHostMemory();
        Picture picture(4, 2);
        std::memcpy(picture.mPixels.data(), As<IB::IVideoFrameMemoryAccess>(frame)->GetPixelData(), 8 * sizeof(Pixel));
        return picture;
    }
};

TEST_F(VideoFrame, AnswersTheInterfacesOfItsMemory)
{
    const bool unified = mDevice->GetInfo().mUnifiedMemory;
    for (const bool onDevice : {true, false}) {
        const VideoFrameRef frame = Make(onDevice ? CreateGPUVideoFrame : CreateHostMemoryVideoFrame);
        // Without unified memory a frame answers just the interfaces of its own side; with it,
        // both kinds of frame answer both sets.
        EXPECT_EQ(!!As<IGPUVideoFrame>(frame), onDevice || unified);
        EXPECT_EQ(!!As<IGPUVideoFrameMemoryAccess>(frame), onDevice || unified);
        EXPECT_EQ(!!As<IHostVideoFrame>(frame), !onDevice || unified);
        EXPECT_EQ(!!As<IB::IVideoFrameMemoryAccess>(frame), !onDevice || unified);
        EXPECT_TRUE(ZUZ::IsSameObject(As<IVideoFrameHeader>(frame), As<IB::IVideoFrame2DPixelMemoryAccess>(frame)));
        EXPECT_EQ(As<ICompletionEventVideoFrame>(frame)->GetDevice(), mDevice);

        // A read-only frame stops offering the clearable interface. Its compatible frame is
        // writable again, stays on the same side and takes over the header value, but not the
        // label.
        frame->SetReadOnly();
        frame->SetHeaderValue(7);
        frame->SetLabel("label");
        EXPECT_FALSE(As<RN::IVideoFrameClearable>(frame));
        const VideoFrameRef compatible = frame->CreateCompatibleFrame();
        EXPECT_TRUE(As<RN::IVideoFrameClearable>(compatible));
        EXPECT_EQ(!!As<IHostVideoFrame>(compatible), !onDevice || unified);
        EXPECT_EQ(compatible->GetHeaderValue(), 7u);
        EXPECT_EQ(compatible->GetLabel(), "");
    }
}

TEST_F(VideoFrame, ACreationThatFailsLeavesTheReferenceAlone)
{
    const VideoFrameRef original = Make(CreateGPUVideoFrame);
    VideoFrameRef frame = original;
    EXPECT_EQ(CreateGPUVideoFrame(frame, {}, kFloat, 4, 2), kResult_OutOfMemory);
    EXPECT_EQ(CreateGPUVideoFrame(frame, mDevice, kFloat, 0, 2), kResult_OutOfMemory);
    // At 16 bytes a pixel this row would need 2^31 * 16 = 2^35 bytes, more than 32 bits can count.
    EXPECT_EQ(CreateGPUVideoFrame(frame, mDevice, kFloat, 1u << 31, 1), kResult_OutOfMemory);
    EXPECT_EQ(CreateGPUVideoFrame(frame, mDevice, moxmediatypes::kPixelFormat_H264, 4, 2), kResult_OutOfMemory);
    EXPECT_EQ(frame, original);

    // The source holds 128 bytes and the offset is 1048576, so nothing is left to borrow and Make
    // returns an empty frame.
    EXPECT_FALSE(Make(CreateGPUVideoFrame, IB::CreateHostVideoFrame(kFloat, 4, 2), 1 << 20)) << "beyond the source";
    if (!mDevice->GetInfo().mUnifiedMemory) {
        // Without unified memory a device frame has no memory interface for the CPU, and borrowing
        // from it throws instead of returning a result code.
        EXPECT_THROW(Make(CreateGPUVideoFrame, original), ZUZ::NullInterfaceException);
    }
}

TEST_F(VideoFrame, IsClearedWhereverItsMemoryIs)
{
    const VideoFrameRef onDevice = Make(CreateGPUVideoFrame);
    EXPECT_EQ(As<RN::IVideoFrameClearable>(onDevice)->ClearToTransparentWhite(), kResult_Success);
    EXPECT_TRUE(PicturesMatch(ReadOnDevice(onDevice), Picture(4, 2, {1, 1, 1, 0})));

    const VideoFrameRef onHost = Make(CreateHostMemoryVideoFrame);
    EXPECT_EQ(As<RN::IVideoFrameClearable>(onHost)->ClearToOpaqueWhite(), kResult_Success);
    EXPECT_FALSE(As<IHostVideoFrame>(onHost)->IsHostMemoryMapped());
    EXPECT_TRUE(PicturesMatch(ReadOnHost(onHost), Picture(4, 2, kWhite)));
    EXPECT_EQ(As<RN::IVideoFrameClearable>(onHost)->ClearToOpaqueBlack(), kResult_Success);
    // ReadOnHost has mapped the memory by now. On CUDA the second clear undoes that; elsewhere the
    // mapping stays.
    EXPECT_EQ(As<IHostVideoFrame>(onHost)->IsHostMemoryMapped(), !IsCUDA());
    EXPECT_TRUE(PicturesMatch(ReadOnHost(onHost), Picture(4, 2, {0, 0, 0, 1})));

    VideoFrameRef eightBit;
    CreateHostMemoryVideoFrame(eightBit, mDevice, moxmediatypes::kPixelFormat_BGRA_4444_8u, 1, 1);
    EXPECT_EQ(As<RN::IVideoFrameClearable>(eightBit)->ClearToTransparentWhite(), kResult_Success);
    As<IHostVideoFrame>(eightBit)->MapHostMemory();
    // The bytes lie in the order B, G, R, A, so in a little-endian word the zero alpha is the top
    // byte.
    EXPECT_EQ(*static_cast<uint32_t*>(As<IB::IVideoFrameMemoryAccess>(eightBit)->GetPixelData()), 0x00ffffffu);

    VideoFrameRef tooSmall;
    CreateGPUVideoFrame(tooSmall, mDevice, kFloat, 4, 2, {}, moxmediatypes::kFieldType_Progressive, {}, 0, 16);
    // The creation goes through, and it is the clear that reports the failure.
    EXPECT_EQ(As<RN::IVideoFrameClearable>(tooSmall)->ClearToOpaqueWhite(), kResult_Failure);
}

TEST_F(VideoFrame, ACopyToTheHostStaysBehindTheWorkBeforeIt)
{
    const CommandQueuePtr queue = mDevice->GetCommandQueue();
    for (const bool sameQueue : {true, false}) {
        const VideoFrameRef onDevice = Make(CreateGPUVideoFrame);
        const VideoFrameRef onHost = Make(CreateHostMemoryVideoFrame);
        void* deviceMemory = As<IGPUVideoFrameMemoryAccess>(onDevice)->GetPixelData();
        void* hostMemory = As<IB::IVideoFrameMemoryAccess>(onHost)->GetPixelData();
        // The level differs between the rounds, so memory recycled from the first round cannot
        // pass for the result of the second.
        const float level = sameQueue ? 1.0f : 2.0f;

        // While the hold lasts neither the fill nor the copy can run, so the event is certain to
        // be incomplete when it is checked. Without the hold a fast device could finish first.
        QueueHold hold(*mDevice);
        FillWithColor(mDevice, deviceMemory, 64, kFloat, 0, 0, 4, 2, {level, level, level, level});
        EventPtr copied;
        ASSERT_EQ(queue->CopyDeviceToHost(deviceMemory, hostMemory, 128, &copied, sameQueue), kResult_Success);
        EXPECT_FALSE(copied->IsComplete());
        hold.Release();
        copied->Wait();

        const VideoFrameRef back = Make(CreateGPUVideoFrame);
        // The test hands the host address to the queue alone and does not read through it, so the
        // pixels go back through a second device frame to be compared.
        queue->CopyHostToDevice(hostMemory, As<IGPUVideoFrameMemoryAccess>(back)->GetPixelData(), 128, nullptr, false);
        EXPECT_TRUE(PicturesMatch(ReadOnDevice(back), Picture(4, 2, {level, level, level, level})));
    }
}

TEST_F(VideoFrame, ItsMemoryIsNotReusedBeforeItsEvent)
{
    const auto memoryOf = [](const VideoFrameRef& frame) {
        return As<IGPUVideoFrameMemoryAccess>(frame)->GetPixelData();
    };
    const auto event = boost::make_shared<ManualEvent>();
    VideoFrameRef frame = Make(CreateGPUVideoFrame);
    void* memory = memoryOf(frame);
    As<ICompletionEventVideoFrame>(frame)->SetCompletionEvent(event);
    // The old frame is let go before the next is made. In a plain assignment Make would run first,
    // while the memory was still owned, and the check for reuse would prove nothing.
    frame.Reset();
    frame = Make(CreateGPUVideoFrame);
    EXPECT_NE(memoryOf(frame), memory);
    event->mIsComplete = true;
    // `frame` still owns the second piece of memory, so the new frame gets the first one back now
    // that its event is complete.
    EXPECT_EQ(memoryOf(Make(CreateGPUVideoFrame)), memory);
}

TEST_F(VideoFrame, EachBorrowerOfOneAddressKeepsAHandleForItsOwnOffset)
{
    const Picture picture = Picture::Noise(4, 3);
    // The block holds three rows of 4 pixels, 192 bytes. The frames made from it are two rows
    // high: offset 0 covers rows 0 and 1, and an offset of 4 pixels, 64 bytes, covers rows 1 and
    // 2.
    auto block = boost::make_shared<moxcore::utility::RecycledMemory>(12 * sizeof(Pixel));
    std::memcpy(block->GetData(), picture.mPixels.data(), block->GetSize());
    const auto rowsFrom = [&](int top) { return Picture(4, 2, [&](int x, int y) { return picture.At(x, top + y); }); };

    // The second round wraps what the first has let go of.
    for (int round = 0; round < 2; ++round) {
        VideoFrameRef source = IB::CreateHostVideoFrame(kFloat, 4, 3, {.mMemory = block});
        VideoFrameRef first = Make(CreateGPUVideoFrame, source);
        VideoFrameRef twin = first->CreateCompatibleFrame();
        VideoFrameRef lower = Make(CreateGPUVideoFrame, source, 4 * sizeof(Pixel));
        // The twin and the lower frame have to keep the block and their own views of it without
        // the source and the first frame.
        source.Reset();
        first.Reset();
        // Finishing and polling gives a release that comes too early the chance to happen before
        // the pixels are read.
        for (int pass = 0; pass < 2; ++pass) {
            ServiceEventPoll(mDevice);
            Finish();
        }
        EXPECT_TRUE(PicturesMatch(ReadOnDevice(twin), rowsFrom(0)));
        EXPECT_TRUE(PicturesMatch(ReadOnDevice(lower), rowsFrom(1)));

        QueueHold hold(*mDevice);
        // The last borrowers go away on another thread while the device is held. Waiting for the
        // future makes sure that they are gone before the count is checked.
        std::async(std::launch::async, [&] { twin = lower = nullptr; }).get();
        ServiceEventPoll(mDevice);
        EXPECT_GT(block.use_count(), 1) << "the device may still be reading it";
        hold.Release();
        EXPECT_TRUE(Eventually([&] {
            Finish();
            ServiceEventPoll(mDevice);
            // A count of 1 means that the test's own pointer is the last one left.
            return block.use_count() == 1;
        }));
    }
}

TEST_F(VideoFrame, BorrowsOneOfTheLibrarysOwnHostFrames)
{
    const VideoFrameRef onHost = Make(CreateHostMemoryVideoFrame);
    const VideoFrameRef borrower = Make(CreateGPUVideoFrame, onHost);
    EXPECT_EQ(As<ICompletionEventVideoFrame>(borrower)->GetMemorySourceFrame(), onHost);
    EXPECT_EQ(As<RN::IVideoFrameClearable>(borrower)->ClearToOpaqueWhite(), kResult_Success);
    // The clear went through the borrower but the source is read, so the test waits for the device
    // itself.
    Finish();
    EXPECT_TRUE(PicturesMatch(ReadOnHost(onHost), Picture(4, 2, kWhite)));
}

TEST_F(VideoFrame, ADeviceFrameWithUnifiedMemoryLendsOnlyABuffer)
{
    if (IsCUDA()) {
        // The setting is made before the restart, so that the device made anew comes up under it.
        Simulation::Set("CUDA_INTEGRATED", 1);
        Restart();
    }
    if (!mDevice->GetInfo().mUnifiedMemory)
        GTEST_SKIP() << "Only a device with unified memory offers its device frames to the CPU.";

    // On CUDA its memory is a device address, and not pinned host memory that the driver could map for the device.
    const VideoFrameRef onDevice = Make(CreateGPUVideoFrame);
    for (const auto create : {CreateGPUVideoFrame, CreateHostMemoryVideoFrame}) {
        VideoFrameRef borrower;
        EXPECT_EQ(
            create(borrower, mDevice, kFloat, 4, 2, {}, moxmediatypes::kFieldType_Progressive, {}, 0, 0, {}, onDevice),
            IsCUDA() ? kResult_OutOfMemory : kResult_Success);
        if (borrower) {
            EXPECT_EQ(As<RN::IVideoFrameClearable>(borrower)->ClearToOpaqueWhite(), kResult_Success);
            Finish();
            EXPECT_TRUE(PicturesMatch(ReadOnDevice(onDevice), Picture(4, 2, kWhite)));
        }
    }
}

TEST_F(VideoFrame, OutlivesTerminate)
{
    // One frame of each kind: host memory, device memory, and a borrower, which is here to be
    // destroyed late.
    std::vector frames = {Make(CreateHostMemoryVideoFrame), Make(CreateGPUVideoFrame),
                          Make(CreateGPUVideoFrame, IB::CreateHostVideoFrame(kFloat, 4, 2))};
    As<RN::IVideoFrameClearable>(frames[0])->ClearToOpaqueWhite();
    As<IHostVideoFrame>(frames[0])->MapHostMemory();
    Stop();
    Start();

    std::async(std::launch::async, [&] {
        EXPECT_TRUE(PicturesMatch(ReadOnHost(frames[0]), Picture(4, 2, kWhite)));
        // The library has been started again, but the old frames do not move to the new device:
        // their pixels can be read, while new device work and new frames are refused.
        EXPECT_FALSE(frames[1]->CreateCompatibleFrame());
        EXPECT_EQ(As<RN::IVideoFrameClearable>(frames[1])->ClearToOpaqueWhite(), kResult_Failure);
        frames.clear();
    }).get();
}

} // namespace
} // namespace ZV::Testing
