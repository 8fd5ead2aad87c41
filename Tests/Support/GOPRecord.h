// Handing H.264 to the decoder, and getting its pictures back.
#pragma once

#include <Zuraver/Decoder.h>

#include <span>
#include <vector>

namespace ZV::Testing {

struct GOPOptions
{
    int64_t mFirstFrameNumber = 0;
    bool mIsVideoRange = true;
    bool mIs709 = true;
    moxmediatypes::FieldType mFieldType = moxmediatypes::kFieldType_Progressive;
    moxcore::utility::Guid mIdentifier = moxcore::utility::Guid::CreateUnique();
};

/// A frame of ordinary memory that holds `stream` as a GOP record, and not a byte more.
VideoFrameRef MakeGOPFrame(std::span<const uint8_t> stream, int width, int height, const GOPOptions& options = {});

/// GetFrame at the source's own size and field type. Throws when that fails.
VideoFrameRef RequestFrame(Decoder& decoder, const VideoFrameRef& source, int64_t frameNumber);

/// Waits, also on a machine too busy for FutureEvent's patience, and tells whether the frame got its picture. Throws
/// when the event never completes. The caller does not hold the exclusive access.
bool WaitForPicture(const VideoFrameRef& frame);

/// The bytes of a finished frame's picture, which for NV12 and an even size are laid out as FFmpeg::Decode gives them.
std::vector<uint8_t> ReadDecodedFrame(const VideoFrameRef& frame);

} // namespace ZV::Testing
