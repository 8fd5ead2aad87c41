#pragma once

#include "FFmpeg.h"
#include "Fixtures.h"
#include "GOPRecord.h"
#include "Picture.h"

namespace ZV::Testing {

/// A GOP that the ffmpeg program has made, and its own decoding of it.
struct StreamClip
{
    StreamClip(int width, int height, int frames, const std::string& options = {})
        : StreamClip(FFmpeg::MakeStream(width, height, frames, options))
    {}

    explicit StreamClip(FFmpeg::Bytes stream) : mStream(std::move(stream)), mVideo(FFmpeg::Decode(mStream)) {}

    /// By default under a new identifier, which the decoder has nothing cached for.
    VideoFrameRef Source(const GOPOptions& options = {}) const
    {
        return MakeGOPFrame(mStream, mVideo.mWidth, mVideo.mHeight, options);
    }

    int Length() const { return static_cast<int>(mVideo.mFrames.size()); }

    FFmpeg::Bytes mStream;
    FFmpeg::Video mVideo;
};

inline const StreamClip& SmallClip()
{
    static const StreamClip clip(64, 32, 10);
    return clip;
}

/// Has the device's decoder, and leaves it the device.
class DecodeTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        mAccess.reset();
        mDecoder = Decoder::GetDecoder(mDevice);
        ASSERT_TRUE(mDecoder);
    }

    VideoFrameRef Request(const VideoFrameRef& source, int64_t frameNumber) const
    {
        return RequestFrame(*mDecoder, source, frameNumber);
    }

    /// Empty when GetFrame fails.
    VideoFrameRef RequestAtSize(const VideoFrameRef& source, int64_t frameNumber, int width, int height) const
    {
        VideoFrameRef frame;
        mDecoder->GetFrame(source, frame, {}, frameNumber, 1, width, height, {}, source->GetFieldType(), {});
        return frame;
    }

    /// Requests are served in order, so the last has ended when one more has.
    void WaitUntilIdle() const { WaitForPicture(Request(MakeGOPFrame({}, 2, 2), 0)); }

    FrameCache& Cache() const { return mDevice->GetDeviceMemoryManager()->GetFrameCache(); }

    static ::testing::AssertionResult Shows(const VideoFrameRef& frame, const StreamClip& clip, int index)
    {
        if (!WaitForPicture(frame))
            return ::testing::AssertionFailure() << "picture " << index << " failed";
        if (ReadDecodedFrame(frame) != clip.mVideo.mFrames.at(index))
            return ::testing::AssertionFailure() << "picture " << index << " differs from ffmpeg's";
        return ::testing::AssertionSuccess();
    }

    /// Whether the frame's event tells of a failure, and the frame is red.
    ::testing::AssertionResult ShowsFailure(const VideoFrameRef& frame) const
    {
        if (WaitForPicture(frame))
            return ::testing::AssertionFailure() << "the frame claims to hold its picture";
        const CRect bounds = frame->GetBounds();
        return PicturesMatch(ToRGB(frame), Picture(bounds.Width(), bounds.Height(), Pixel{0, 0, 1, 1}), 0.01f);
    }

    Picture ToRGB(const VideoFrameRef& frame) const
    {
        const ExclusiveAccess access(*mDevice);
        const CRect bounds = frame->GetBounds();
        const DevicePicture rgb(mDevice, Picture(bounds.Width(), bounds.Height()));
        EXPECT_EQ(PixelFormatConvert(mDevice, ZUZ::InterfaceRef<IGPUVideoFrameMemoryAccess>(frame)->GetPixelData(), 0,
                                     frame->GetPixelFormat(), rgb.Get(), rgb.RowBytes(), kPixelFormat_GPU_BGRA_4444_32f,
                                     bounds.Width(), bounds.Height(), {}, false, {}),
                  kResult_Success);
        return rgb.Read();
    }

    DecoderPtr mDecoder;
};

} // namespace ZV::Testing
