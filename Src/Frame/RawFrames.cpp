/*
 * Works out which bytes of a camera raw frame are its payload and which block holds its header,
 * and checks what the header claims against the size of the data. GetUploadRange gives the bytes
 * to send, FindRawBlock gives the block with the header, and HoldsRawData tests such a block
 * against a frame's pixels.
 */
#include "Frame/RawFrames.h"

#include "ImageProcessing/Convert/BayerHeader.h"
#include "Zuraver/RedAdapter.h"

#include <IB/HostVideoFrame.h>

#include <cstring>

namespace ZV {
namespace {

/// An upload needs no more of a RED frame's header than where the payload is.
std::optional<RedFrameHeader> ReadRecord(const void* data, uint64_t size)
{
    // The copy ends after mPayloadOffset, so fields placed behind it are zero in the result and
    // say nothing about the frame.
    constexpr size_t kNeeded = offsetof(RedFrameHeader, mPayloadOffset) + sizeof(RedFrameHeader::mPayloadOffset);
    if (!data || size < kNeeded)
        return std::nullopt;
    RedFrameHeader record{};
    std::memcpy(&record, data, kNeeded);
    return record;
}

std::optional<RedFrameHeader> ReadRecord(const RecycledMemoryPtr& block)
{
    return block ? ReadRecord(block->GetData(), block->GetSize()) : std::nullopt;
}

bool LiesWithin(const ByteRange& range, uint64_t size)
{
    // Written without a sum, since offset plus size could wrap: in 1000 bytes, offset 900 allows a
    // size of 1 to 100. An empty range is refused.
    return range.mSize > 0 && range.mOffset <= size && range.mSize <= size - range.mOffset;
}

/// A frame with a header holds the payload alone. One of the host's holds the record too.
std::optional<ByteRange> FindRedPayload(const VideoFrameRef& frame, IB::IVideoFrameMemoryAccess& memory)
{
    if (As<IVideoFrameHeader>(frame)) {
        const RecycledMemoryPtr block = GetFrameBlock(frame);
        if (!block)
            return ByteRange{0, memory.GetPixelDataSize()};
        const auto record = ReadRecord(block);
        return record ? std::optional(ByteRange{0, record->mPayloadSize}) : std::nullopt;
    }
    const auto record = ReadRecord(memory.GetPixelData(), memory.GetPixelDataSize());
    return record ? std::optional(ByteRange{record->mPayloadOffset, record->mPayloadSize}) : std::nullopt;
}

} // namespace

std::optional<ByteRange> GetUploadRange(const VideoFrameRef& frame)
{
    const PixelFormat format = frame->GetPixelFormat();
    // This has to return before LiesWithin, which would turn the size of 0 into a failure.
    if (!format.HasPrivateName())
        return ByteRange{};
    const auto memory = Require<IB::IVideoFrameMemoryAccess>(frame);
    const auto range = IsRedFormat(format) ? FindRedPayload(frame, *memory) : ByteRange{0, memory->GetPixelDataSize()};
    return range && LiesWithin(*range, memory->GetPixelDataSize()) ? range : std::nullopt;
}

RecycledMemoryPtr FindRawBlock(const VideoFrameRef& frame)
{
    if (RecycledMemoryPtr block = GetFrameBlock(frame))
        return block;
    try {
        return IB::GetUnderlyingRecycledMemoryPixelDataFromVideoFrame(frame);
    } catch (const std::bad_alloc&) {
        // Only a lack of memory becomes an empty block; other exceptions reach the caller.
        return {};
    }
}

bool HoldsRawData(const FramePixels& pixels, const RecycledMemoryPtr& block)
{
    if (IsRedFormat(pixels.mFormat)) {
        const auto record = ReadRecord(block);
        // The payload is measured from 0, not from the record's offset. A RED frame without a
        // readable record fails.
        return record && LiesWithin({0, record->mPayloadSize}, pixels.mDataSize);
    }
    return !IsBayerFormat(pixels.mFormat) ||
           BayerSamplesFit(block.get(), pixels.mRowBytes, pixels.mWidth, pixels.mHeight, pixels.mDataSize);
}

} // namespace ZV
