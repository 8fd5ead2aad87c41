#pragma once

#include "Interface.h"

#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace Simulation::NVCUVID {

/// The bytes of one frame or field, and what their headers say.
struct AccessUnit
{
    std::vector<unsigned char> mBytes;
    std::vector<unsigned int> mSliceOffsets;
    std::optional<int64_t> mTimestamp;
    std::optional<bool> mProgressive;
    AVPictureStructure mStructure = AV_PICTURE_STRUCTURE_UNKNOWN;
    bool mIDR = false;
    bool mIntra = false;
    bool mReference = false;
};

/// Cuts an H.264 byte stream into access units and reconstructs their pictures. Damage is concealed or skipped.
/// Frames have their coded size, with the display area in the crop fields.
class StreamReader
{
public:
    StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    /// The units that `bytes` completes. With `endsUnit` nothing is kept back for the next call.
    std::vector<AccessUnit> Split(std::span<const unsigned char> bytes, std::optional<int64_t> timestamp,
                                  bool endsUnit);

    /// The frame that `unit` begins. Null for a second field, and for a unit without a picture.
    Owned<AVFrame> Reconstruct(const AccessUnit& unit);

    /// Makes every frame that waits for reordering ready, and forgets the reference pictures.
    void Drain();

    /// The next frame in display order, or null. It shares its samples with a frame that Reconstruct returned.
    Owned<AVFrame> TakeReady();

    /// The sequence that `frame`, the latest to be reconstructed, belongs to.
    CUVIDEOFORMAT Describe(const AVFrame& frame) const;

private:
    static int AllocateFrame(AVCodecContext* context, AVFrame* frame, int flags);
    AccessUnit MakeUnit(std::span<const unsigned char> bytes) const;
    void Receive();

    Owned<AVCodecParserContext> mSplitter;
    Owned<AVCodecContext> mSplitterContext;
    Owned<AVCodecContext> mCodec;
    Owned<AVFrame> mLatestAllocated;
    std::deque<Owned<AVFrame>> mReady;
};

} // namespace Simulation::NVCUVID
