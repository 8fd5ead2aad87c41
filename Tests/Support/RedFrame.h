// RED frames as the simulated kit reads them.
#pragma once

#include "Picture.h"

#include <RN/IVideoFrame.h>
#include <moxcore/RecycledMemory.h>

#include <boost/shared_ptr.hpp>

namespace ZV::Testing {

struct RedFrame
{
    /// Where the payload starts in the block.
    static constexpr size_t kPayloadOffset = 512;

    /// A frame of noise that is the same for the same seed.
    RedFrame(int width, int height, uint32_t seed = 1);

    /// What an upload takes to the device.
    std::vector<uint8_t> Payload() const;
    /// A frame of the host's own, which uses mBlock in place.
    RN::VideoFrameRef HostFrame() const;

    Picture mExpected;                                          ///< Exact in floats and in half floats.
    boost::shared_ptr<moxcore::utility::RecycledMemory> mBlock; ///< A RedFrameHeader, and the payload.
};

} // namespace ZV::Testing
