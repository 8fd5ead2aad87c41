// Taking requests, working through them, and stopping.

#include "Decoder/DecoderBase.h"

#include "Device/DeviceLockSuspension.h"
#include "Support/Diagnostics.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <tuple>
#include <utility>

namespace ZV {
namespace {

// True while this thread runs a job from Post. TerminateAndFlush reads it, since a worker that
// flushed its own executor would wait for itself.
thread_local bool tIsDecoderWorker = false;

struct WorkerScope
{
    WorkerScope() { tIsDecoderWorker = true; }
    ~WorkerScope() { tIsDecoderWorker = false; }
};

} // namespace

// May be repeated: an existing executor is kept. Once the decoder is terminated, this fails and
// makes no new one.
Result DecoderBase::Initialize()
{
    const std::lock_guard lock(mMutex);
    if (!mRequestExecutor && !mIsTerminated)
        mRequestExecutor = moxcore::threads::CreateSubExecutor(moxcore::threads::CreateIOBoundExecutor(), 1);
    return mRequestExecutor && !mIsTerminated ? kResult_Success : kResult_Failure;
}

Result DecoderBase::GetFrame(VideoFrameRef source, VideoFrameRef& frame, const Guid& /*callerID*/,
                             int64_t positionNumerator, int64_t positionDenominator, int width, int height,
                             const moxmediatypes::PixelAspectRatio& aspect, moxmediatypes::FieldType fieldType,
                             const CPoint& origin)
{
    const int64_t frameNumber = RoundToFrameNumber(positionNumerator, positionDenominator);
    const std::optional<GOPRecord> record = ReadGOPRecord(source);
    if (!record || width < 1 || height < 1)
        return kResult_Failure;
    const DevicePtr device = mDevice.lock();
    // Success converts to false, so only a refusal returns here. A device that is gone counts as
    // termination.
    if (const Result refusal = device ? CheckAccepting() : kResult_Terminated)
        return refusal;

    const Guid frameKey = MakeHWDecoderFrameKey(*record);
    DecodeRequest request{
        .mDevice = device,
        .mRecord = *record,
        .mDescription = {GetOutputPixelFormat(*record, fieldType), width, height, aspect, fieldType, origin},
        .mFrameNumber = frameNumber,
        .mFrameKey = frameKey,
        .mDecodeIdentifier = MakeDecodeIdentifier(frameNumber, frameKey)};

    // Looked up first without the exclusive access, so that a picture already pending or cached
    // costs no wait for the device. A pending frame is returned before its picture is decoded.
    VideoFrameRef found = FindPendingOrCachedFrame(request);
    if (!found) {
        // While this waited for the device, the decoder may have been terminated or the picture may have come.
        const ExclusiveAccess access(*device);
        if (const Result refusal = CheckAccepting())
            return refusal;
        found = FindPendingOrCachedFrame(request);
        if (!found)
            return Submit(std::move(request), frame);
    }
    frame = std::move(found);
    return kResult_Success;
}

Result DecoderBase::CheckAccepting() const
{
    const std::lock_guard lock(mMutex);
    if (mIsTerminated || (mRequestExecutor && mRequestExecutor->IsTerminated()))
        return kResult_Terminated;
    // Having no executor is a plain failure here, as it means that Initialize has not succeeded.
    return mRequestExecutor ? kResult_Success : kResult_Failure;
}

bool DecoderBase::IsTerminated() const
{
    return CheckAccepting() == kResult_Terminated;
}

/// The caller holds the exclusive access.
Result DecoderBase::Submit(DecodeRequest request, VideoFrameRef& frame)
{
    if (const Result failure = CreateFrame(request, request.mFrame))
        return failure;
    request.mRequestIdentifier = Guid::CreateUnique();
    // Must come before the post: ProcessRequest drops a request whose frame is not pending, and
    // the worker may start at once.
    mPendingFrames.Insert(request.mDecodeIdentifier, request.mFrame);

    std::unique_lock lock(mMutex);
    // Check and post share one lock with TerminateAndFlush, so a job is either queued before the
    // executor is taken away, and flushed, or not queued at all. The job holds a bare `this`, so
    // the decoder must outlive its queue.
    const bool isPosted = !mIsTerminated && Post(*mRequestExecutor, [this, request] { ProcessRequest(request); });
    lock.unlock();
    if (isPosted) {
        frame = std::move(request.mFrame);
        return kResult_Success;
    }

    // Another caller may have found the frame pending by now.
    FailRequest(request);
    if (IsTerminated())
        return kResult_Terminated;
    ZV_TRACE(kDecodeTrace, 4, "Decode request failed to enqueue");
    return kResult_Failure;
}

bool DecoderBase::Post(moxcore::threads::AsyncExecutor& executor, moxcore::threads::Job job)
{
    return executor.Post([job = std::move(job)]() mutable {
        const WorkerScope scope;
        // What the job holds goes within the scope too: releasing a source frame runs the host's code.
        std::exchange(job, {})();
    });
}

void DecoderBase::ProcessRequest(const DecodeRequest& request)
{
    // An earlier request for the same GOP may have delivered the frame.
    if (!IsPending(request))
        return;
    const Reservation reservation(*request.mDevice, Reservation::kShared);
    // Looked at after the reservation, so a decoder terminated in the meantime decodes nothing
    // more.
    if (!IsTerminated())
        ZV_CALL_GUARDED("ZV::DecoderBase::ProcessRequest", [&] { DecodeGOP(request); });
    // Still pending means that the decoder was terminated or that decoding did not deliver this
    // frame. Without this, the frame would stay pending.
    if (IsPending(request)) {
        const ExclusiveAccess access(*request.mDevice);
        FailRequest(request);
    }
}

bool DecoderBase::IsPending(const DecodeRequest& request) const
{
    // Compares the frame as well as the identifier, because a later request may have put a new
    // frame under the same identifier.
    return mPendingFrames.Find(request.mDecodeIdentifier) == request.mFrame;
}

// Only sets the flag. Jobs already queued still run, but fail their frames instead of decoding
// them.
void DecoderBase::Terminate()
{
    const std::lock_guard lock(mMutex);
    mIsTerminated = true;
}

void DecoderBase::TerminateAndFlush()
{
    Terminate();
    // A worker gets here through one of the host's callbacks. The next purge does the rest.
    if (tIsDecoderWorker || mHasStopped)
        return;

    const DevicePtr device = mDevice.lock();
    std::optional<DeviceLockSuspension> suspension;
    // Queued jobs need access to the device, so a flush by a thread that still held it could wait
    // for ever. This also precedes the flush mutex, where another thread's flush may be under way.
    if (device)
        suspension.emplace(*device);

    const std::lock_guard flushing(mFlushMutex);
    // A second caller waits at the mutex and leaves here, so it too returns only after the decoder
    // has stopped.
    if (mHasStopped)
        return;
    std::unique_lock lock(mMutex);
    moxcore::threads::AsyncExecutorPtr executor = std::exchange(mRequestExecutor, nullptr);
    // Unlocked before the flush, because the jobs being flushed take this mutex in IsTerminated.
    lock.unlock();
    if (executor)
        executor->Flush();
    executor.reset();
    ReleaseResources();
    // Set last: DeviceDecoders::Add drops its reference to any decoder that reports having
    // stopped.
    mHasStopped = true;
}

void DecoderBase::TerminateWithin(std::chrono::milliseconds limit)
{
    // Shared with the job, which may open the gate long after this function has given up waiting.
    const auto idle = boost::make_shared<moxcore::threads::Gate>();
    std::unique_lock lock(mMutex);
    // The exchange stands first so that the flag is set in every case. A decoder that was already
    // terminated, or never had an executor, is not waited for.
    const bool wasRunning = !std::exchange(mIsTerminated, true) && mRequestExecutor;
    const bool isPosted = wasRunning && mRequestExecutor->Post([idle] { idle->Open(); });
    lock.unlock();
    if (isPosted)
        std::ignore = idle->PassThrough(limit.count());
}

} // namespace ZV
