#pragma once

#include "StreamReader.h"

#include <atomic>

namespace Simulation::NVCUVID {

/// Gives the pictures of a stream their surfaces and timestamps, and makes the three callbacks.
class Parser
{
public:
    explicit Parser(const CUVIDPARSERPARAMS& parameters);

    /// A callback that answers 0 ends the call with an error, and every picture not yet displayed is dropped.
    void Parse(const CUVIDSOURCEDATAPACKET& packet);

    bool IsParsing() const { return mParsing; }

    /// The picture whose decode callback is running on this thread, or null.
    static const Picture* OfferedPicture();

private:
    /// Holds a frame from its decode callback to its display callback, and is free otherwise.
    struct Surface
    {
        Owned<AVFrame> mFrame;
        std::optional<int64_t> mTimestamp;
        bool mQueuedForDisplay = false;
    };

    void ParsePacket(const CUVIDSOURCEDATAPACKET& packet);
    void ParseUnit(const AccessUnit& unit);
    void UpdateSequence(const AccessUnit& unit, const AVFrame& frame);
    int TakeSurface();
    void Decode(const AccessUnit& unit, int index, bool secondField);
    void QueueReadyPictures();
    void DisplayUntil(size_t picturesLeft);
    int64_t NextTimestamp(std::optional<int64_t> given);
    void EndSequence();
    void DropPictures();

    CUVIDPARSERPARAMS mParameters;
    std::atomic<bool> mParsing = false;
    StreamReader mReader;
    std::optional<CUVIDEOFORMAT> mFormat;

    std::vector<Surface> mSurfaces;
    size_t mNextSurface = 0;
    std::optional<int> mSurfaceAwaitingField;
    uint64_t mReferenceSerial = 0;
    std::deque<CUVIDPARSERDISPINFO> mDisplayQueue;

    int64_t mBaseTimestamp = 0;
    int64_t mPicturesSinceBase = 0;
};

} // namespace Simulation::NVCUVID
