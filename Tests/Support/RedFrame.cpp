/*
 * Builds a RED frame as one memory block, a header followed by a scrambled payload, next to the
 * picture that decoding it should give.
 */
#include "RedFrame.h"

#include <IB/HostVideoFrame.h>
#include <Zuraver/RedAdapter.h>
#include <boost/smart_ptr/make_shared.hpp>
#include <moxmediatypes/PixelFormats.h>

#include <algorithm>
#include <cstring>

namespace ZV::Testing {

RedFrame::RedFrame(int width, int height, uint32_t seed) : mExpected(Picture::Noise(width, height, seed))
{
    const size_t size = mExpected.mPixels.size() * sizeof(Pixel);
    mBlock = boost::make_shared<moxcore::utility::RecycledMemory>(kPayloadOffset + size);
    auto* data = static_cast<uint8_t*>(mBlock->GetData());

    RedFrameHeader header{};
    header.mPayloadSize = size;
    header.mPayloadOffset = kPayloadOffset;
    header.mDecodeMode = seed;
    // Clears all 512 bytes, so that the gap between header and payload does not hold leftovers.
    std::memset(data, 0, kPayloadOffset);
    std::memcpy(data, &header, sizeof(header));

    const auto* pixels = reinterpret_cast<const uint8_t*>(mExpected.mPixels.data());
    // Swaps the halves of the payload, so a plain copy does not pass for a decoded picture. With
    // two pixels, 32 bytes, the second comes first.
    std::rotate_copy(pixels, pixels + size / 2, pixels + size, data + kPayloadOffset);
}

std::vector<uint8_t> RedFrame::Payload() const
{
    const auto* data = static_cast<const uint8_t*>(mBlock->GetData());
    return {data + kPayloadOffset, data + mBlock->GetSize()};
}

RN::VideoFrameRef RedFrame::HostFrame() const
{
    return IB::CreateHostVideoFrame(moxmediatypes::kPixelFormat_RED_Raw, mExpected.mWidth, mExpected.mHeight,
                                    {.mMemory = mBlock});
}

} // namespace ZV::Testing
