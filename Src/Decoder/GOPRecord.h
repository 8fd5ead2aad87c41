// The record in which the host hands over a group of pictures, and the numbers and keys that name its pictures.
#pragma once

#include "Zuraver/Decoder.h"

#include <optional>
#include <span>

namespace ZV {

using moxcore::utility::Guid;

/// A record whose payload is known to lie within its frame.
struct GOPRecord
{
    VideoFrameRef mSource; ///< Keeps the payload alive.
    int64_t mFirstFrameNumber = 0;
    bool mIsVideoRange = false;
    bool mIs709 = false;
    Guid mIdentifier;
    std::span<const uint8_t> mPayload;
};

/// Empty when the record does not fit in the frame's data, or the CPU cannot read that.
std::optional<GOPRecord> ReadGOPRecord(const VideoFrameRef& source);

/// Names a GOP together with the geometry of its source frame.
Guid MakeHWDecoderFrameKey(const GOPRecord& record);

/// Names one picture, both in the frame cache and while it is pending.
Guid MakeDecodeIdentifier(int64_t frameNumber, const Guid& frameKey);

/// Holds the product of any timestamp and any frame rate.
__extension__ using WideInteger = __int128;

/// In lowest terms with d positive, (n + d / 2) / d. A denominator of 0 throws boost::bad_rational.
int64_t RoundToFrameNumber(WideInteger numerator, WideInteger denominator);

} // namespace ZV
