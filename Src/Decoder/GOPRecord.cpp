/*
 * Checks and unpacks the host's GOP record, and derives the names and numbers of its pictures. The
 * record yields a frame key, which is hashed with a frame number into the identifier that the
 * cache and the pending frames share. Nothing is kept between calls.
 */
#include "Decoder/GOPRecord.h"

#include "Frame/GPUVideoFrame.h"

#include <boost/rational.hpp>
#include <moxcore/Hash.h>

#include <cstring>

namespace ZV {

// The header is copied as raw bytes and the payload starts right behind it, so a change in size
// would misread both.
static_assert(sizeof(GOPRecordHeader) == 56);

std::optional<GOPRecord> ReadGOPRecord(const VideoFrameRef& source)
{
    const ZUZ::InterfaceRef<IB::IVideoFrameMemoryAccess> memory(source);
    const uint64_t size = memory->GetPixelDataSize();
    const auto* data = static_cast<const uint8_t*>(memory->GetPixelData());
    GOPRecordHeader header;
    if (!data || size < sizeof(header) || !IsReadableOnHost(source))
        return std::nullopt;

    std::memcpy(&header, data, sizeof(header));
    // On some systems a parser's packet has 32 bits for its length.
    if (header.mPayloadLength > std::min<uint64_t>(size - sizeof(header), UINT32_MAX))
        return std::nullopt;
    // With 1000 bytes of data, a payload of 944 passes and one of 945 does not. Only the lowest
    // bit of each flag counts.
    return GOPRecord{.mSource = source,
                     .mFirstFrameNumber = header.mFirstFrameNumber,
                     .mIsVideoRange = (header.mRangeFlag & 1) != 0,
                     .mIs709 = (header.mMatrixFlag & 1) != 0,
                     .mIdentifier = header.mIdentifier,
                     .mPayload = {data + sizeof(header), header.mPayloadLength}};
}

Guid MakeHWDecoderFrameKey(const GOPRecord& record)
{
    const RN::IVideoFrame& source = *record.mSource;
    const CRect bounds = source.GetBounds();
    moxcore::utility::MixHash hash;
    hash.MixInText("HWDecoderFrame");
    hash.MixInValue(record.mIdentifier);
    hash.MixInValue(bounds.Width());
    hash.MixInValue(bounds.Height());
    hash.MixInValue(static_cast<double>(source.GetPixelAspectRatio()));
    hash.MixInValue(source.GetFieldType());
    return hash.ToGuid();
}

Guid MakeDecodeIdentifier(int64_t frameNumber, const Guid& frameKey)
{
    moxcore::utility::MixHash hash;
    hash.MixInText("DecodeIdentifier");
    hash.MixInValue(frameKey);
    hash.MixInValue(frameNumber);
    return hash.ToGuid();
}

int64_t RoundToFrameNumber(WideInteger numerator, WideInteger denominator)
{
    const boost::rational<WideInteger> position(numerator, denominator);
    // 5/2 gives (5 + 1) / 2 = 3, and 7/3 gives (7 + 1) / 3 = 2.
    return static_cast<int64_t>((position.numerator() + position.denominator() / 2) / position.denominator());
}

} // namespace ZV
