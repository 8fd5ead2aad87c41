/*
 * Wraps an H.264 stream in a GOP record, asks the decoder for single pictures of it and copies
 * them to the host. MakeGOPFrame gives the source for RequestFrame, whose result may still be
 * pending. WaitForPicture therefore comes next, and ReadDecodedFrame only after it has returned
 * true.
 */
#include "GOPRecord.h"

#include "DeviceBuffer.h"
#include "Fixtures.h"

#include <IB/HostVideoFrame.h>
#include <moxmediatypes/PixelFormatSize.h>
#include <moxmediatypes/PixelFormats.h>

#include <cstring>
#include <stdexcept>

namespace ZV::Testing {

VideoFrameRef MakeGOPFrame(std::span<const uint8_t> stream, int width, int height, const GOPOptions& options)
{
    // The documented offsets, and not GOPRecordHeader, so that a change to that would show. Unread bits are all set.
    std::vector<uint8_t> record(56, 0xff);
    // Writes as many bytes as the value's type has, so the type of each argument matters as much
    // as its offset.
    const auto put = [&](size_t offset, auto value) { std::memcpy(&record[offset], &value, sizeof(value)); };
    put(16, options.mFirstFrameNumber);
    // Only the lowest bit carries the flag: 0xffffffff for true, 0xfffffffe for false.
    put(24, options.mIsVideoRange ? ~0u : ~1u);
    put(28, options.mIs709 ? ~0u : ~1u);
    options.mIdentifier.GuidToBytes(&record[32]);
    // The stream's size without the header: 1000 bytes of stream give 1000 here and a frame of
    // 1056.
    put(48, uint64_t{stream.size()});
    record.insert(record.end(), stream.begin(), stream.end());

    VideoFrameRef frame = IB::CreateHostVideoFrame(moxmediatypes::kPixelFormat_H264, width, height,
                                                   {.mFieldType = options.mFieldType, .mDataSize = record.size()});
    std::memcpy(ZUZ::InterfaceRef<IB::IVideoFrameMemoryAccess>(frame)->GetPixelData(), record.data(), record.size());
    return frame;
}

VideoFrameRef RequestFrame(Decoder& decoder, const VideoFrameRef& source, int64_t frameNumber)
{
    const CRect bounds = source->GetBounds();
    VideoFrameRef frame;
    // Any result other than zero counts as a failure.
    if (const Result result = decoder.GetFrame(source, frame, {}, frameNumber, 1, bounds.Width(), bounds.Height(), {},
                                               source->GetFieldType(), RN::kOrigin_Unset))
        throw std::runtime_error("GetFrame gave " + std::to_string(result));
    return frame;
}

bool WaitForPicture(const VideoFrameRef& frame)
{
    const EventPtr event = ZUZ::InterfaceRef<ICompletionEventVideoFrame>(frame)->GetCompletionEvent();
    // A failed event ends the polling too, so a failed decode returns false at once instead of
    // using up the time limit.
    if (!Eventually([&] { return event->IsComplete() || event->HasFailed(); }))
        throw std::runtime_error("the frame's event never completed");
    event->Wait();
    return !event->HasFailed();
}

std::vector<uint8_t> ReadDecodedFrame(const VideoFrameRef& frame)
{
    const CRect bounds = frame->GetBounds();
    std::vector<uint8_t> bytes(
        moxmediatypes::PixelFormatSize(frame->GetPixelFormat(), bounds.Width(), bounds.Height()));
    const DevicePtr device = ZUZ::InterfaceRef<ICompletionEventVideoFrame>(frame)->GetDevice();
    // Taken here for the read, after WaitForPicture, which must run without it.
    const ExclusiveAccess access(*device);
    ReadDeviceMemory(*device, ZUZ::InterfaceRef<IGPUVideoFrameMemoryAccess>(frame)->GetPixelData(), bytes.data(),
                     bytes.size());
    return bytes;
}

} // namespace ZV::Testing
