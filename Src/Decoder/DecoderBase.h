#pragma once

#include "Decoder/GOPRecord.h"
#include "Support/PixelFormats.h"
#include "Zuraver/Device.h"
#include "Zuraver/Event.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

namespace ZV {

inline constexpr const char* kDecodeTrace = "GPU264Decode";

/// The half of a decoder that knows no codec. It hands a frame out at once, has its GOP decoded on a serial worker, and
/// sees to it that the frame's event opens, on the picture or on the failure fill.
///
/// Frames become pending, are delivered and fail only under the device's exclusive access, so whoever holds that sees
/// each picture as pending, cached or neither. The owner calls TerminateAndFlush before it lets go.
class DecoderBase : public Decoder
{
public:
    Result GetFrame(VideoFrameRef source, VideoFrameRef& frame, const Guid& callerID, int64_t positionNumerator,
                    int64_t positionDenominator, int width, int height, const moxmediatypes::PixelAspectRatio& aspect,
                    moxmediatypes::FieldType fieldType, const CPoint& origin) final;
    void TerminateAndFlush() final;
    Result Initialize() final;

    /// Terminates, and waits at most that long for the workers.
    void TerminateWithin(std::chrono::milliseconds limit);

    /// Whether requests are refused. The workers then cut their work short.
    bool IsTerminated() const;
    /// Whether TerminateAndFlush has run to its end.
    bool HasStopped() const { return mHasStopped; }

    /// Gives back what no request uses at the moment, and returns about how much device memory that was. Safe from any
    /// thread, also inside an allocation.
    virtual size_t ReleaseIdleResources() { return 0; }

protected:
    /// The workers go by this, and not by the requested frame, which its holder may be relabelling.
    struct FrameDescription
    {
        PixelFormat mFormat;
        int mWidth;
        int mHeight;
        moxmediatypes::PixelAspectRatio mAspect;
        moxmediatypes::FieldType mFieldType;
        CPoint mOrigin;
    };

    struct DecodeRequest
    {
        DevicePtr mDevice;
        GOPRecord mRecord;
        FrameDescription mDescription;
        int64_t mFrameNumber;
        Guid mFrameKey;
        Guid mDecodeIdentifier;
        Guid mRequestIdentifier{}; ///< The frame-cache group of the pictures that nobody has asked for.
        VideoFrameRef mFrame{};
    };

    using Decoder::Decoder;

    /// Returns once it has delivered every picture that it is going to. Runs on the request worker, with the device's
    /// reservation shared and without its exclusive access.
    virtual void DecodeGOP(const DecodeRequest& request) = 0;
    virtual PixelFormat GetOutputPixelFormat(const GOPRecord& record, moxmediatypes::FieldType fieldType) const = 0;
    /// 0 stands for the size of the picture.
    virtual uint64_t GetOutputFrameSize(int64_t /*width*/, int64_t /*height*/) const { return 0; }
    /// TerminateAndFlush calls it once, after the last request.
    virtual void ReleaseResources() {}

    /// Every job of a decoder is posted through this, so that TerminateAndFlush can tell when it would wait for itself.
    static bool Post(moxcore::threads::AsyncExecutor& executor, moxcore::threads::Job job);

    /// False for a picture that is cached already, which then joins the request's group.
    bool IsPictureWanted(const DecodeRequest& request, int64_t frameIndex);

    // The caller of the rest holds the exclusive access, and keeps it from finding a frame to delivering it.

    /// The frame that a caller waits for, or else a new one. Empty when the picture is cached already, when the waiting
    /// frame has another size than the request's, and when there is no memory.
    VideoFrameRef FindDestinationFrame(const DecodeRequest& request, int64_t frameIndex);

    /// Opens a pending frame's event on `event`, and puts any other frame into the frame cache.
    void DeliverFrame(const DecodeRequest& request, int64_t frameIndex, const VideoFrameRef& frame,
                      const EventPtr& event);

    static EventPtr EnqueueCompletionEvent(const Device& device);

    /// Paints the frame opaque red, or in `color` if that is given and the frame is not NV12.
    static Result FillFailedFrame(const DevicePtr& device, const VideoFrameRef& frame, const float4* color);

private:
    /// The frames that have been handed out and wait for their picture, by decode identifier. Safe from any thread.
    class PendingFrameMap
    {
    public:
        VideoFrameRef Find(const Guid& key) const;
        /// Also gives the frame a closed completion event.
        void Insert(const Guid& key, const VideoFrameRef& frame);
        /// Removes the entry and opens its event on `event`. False, with nothing changed, unless it holds `frame`.
        bool Complete(const Guid& key, const VideoFrameRef& frame, const EventPtr& event);

    private:
        struct Entry
        {
            VideoFrameRef mFrame;
            /// Kept here, since the frame's holder may give the frame another.
            boost::shared_ptr<FutureEvent> mEvent;
        };

        mutable std::mutex mMutex;
        std::map<Guid, Entry> mEntries;
    };

    VideoFrameRef FindPendingOrCachedFrame(const DecodeRequest& request) const;
    Result CreateFrame(const DecodeRequest& request, VideoFrameRef& frame) const;
    Result CheckAccepting() const;
    Result Submit(DecodeRequest request, VideoFrameRef& frame);
    void ProcessRequest(const DecodeRequest& request);
    bool IsPending(const DecodeRequest& request) const;
    void FailRequest(const DecodeRequest& request);
    void Terminate();

    PendingFrameMap mPendingFrames;

    /// Guards the next two. A copy of the executor never leaves it but in TerminateAndFlush, where its threads end.
    mutable std::mutex mMutex;
    moxcore::threads::AsyncExecutorPtr mRequestExecutor;
    bool mIsTerminated = false;

    /// Held throughout the flush, so that of two threads neither returns before it is over.
    std::mutex mFlushMutex;
    std::atomic<bool> mHasStopped = false;
};

} // namespace ZV
