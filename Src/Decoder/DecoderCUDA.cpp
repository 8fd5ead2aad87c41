#include "Decoder/DecoderCUDA.h"

#include "Decoder/NV12Frame.h"
#include "Device/DeviceContext.h"
#include "Drivers/CUDA.h"
#include "Support/Diagnostics.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace ZV {
namespace {

using moxcore::threads::Gate;

// What the video engines take. Those before compute capability 3.0 are limited in their macroblocks alone.
constexpr double kModernEngineCapability = 3.0;
constexpr int64_t kOldEngineMacroblockLimit = 8192;
constexpr int kMinWidth = 48;
constexpr int kMinHeight = 16;
constexpr int kMaxSide = 4096;
constexpr int64_t kMaxMacroblocksPerSecond = 3'932'160;
constexpr int64_t kMacroblockSize = 16;

constexpr unsigned kClockRate = 27'000'000;
constexpr unsigned kDefaultFramesPerSecond = 30;
/// A picture is decoded however damaged it is.
constexpr unsigned kErrorThreshold = 100;
constexpr unsigned kMaxDisplayDelay = 4;
constexpr int kSurfaceTimeoutMilliseconds = 5000;

struct SurfaceMapping
{
    DriverHandle<void*> mAddress; ///< Empty when the mapping failed.
    uint32_t mPitch = 0;
};

/// Blocks until the picture has been decoded. The unmapping is ordered behind the work that was enqueued before it.
SurfaceMapping MapDecodedSurface(const CUVIDPARSERDISPINFO& info, const DriverHandle<CUvideodecoder>& decoder)
{
    CUVIDPROCPARAMS parameters{};
    parameters.progressive_frame = info.progressive_frame;
    parameters.top_field_first = info.top_field_first;
    parameters.unpaired_field = info.repeat_first_field == -1;

    CUdeviceptr address = 0;
    unsigned pitch = 0;
    if (NVCUVID().cuvidMapVideoFrame64(decoder.get(), info.picture_index, &address, &pitch, &parameters) !=
        CUDA_SUCCESS)
        return {};
    const auto unmap = [decoder](void* mapped) {
        // A refused unmapping would cost the decoder one of its two output surfaces for good, so it gets a second try.
        CallWithSecondTry(NVCUVID().cuvidUnmapVideoFrame64, decoder.get(), ToDeviceAddress(mapped));
    };
    return {Own(ToPointer(address), unmap), pitch};
}

} // namespace

/// One run of a fresh parser over a request's GOP. The parser calls back on the thread that feeds it.
class DecoderCUDA::GOPParser
{
public:
    GOPParser(DecoderCUDA& owner, const DecodeRequest& request) : mOwner(owner), mRequest(request) {}
    GOPParser(const GOPParser&) = delete;
    GOPParser& operator=(const GOPParser&) = delete;

    /// The copy jobs refer to the request, and the next parser knows nothing of the surfaces that they read.
    ~GOPParser() { mOwner.mCopyExecutor->Flush(); }

    void Parse();

private:
    struct Surface
    {
        DriverHandle<CUvideodecoder> mDecoder; ///< Empty until a picture has been decoded into it.
        boost::shared_ptr<Gate> mCopied;       ///< Opens once the picture last displayed from it has been read.
    };

    /// No exception may pass through the driver, and after one failure no later picture can be trusted.
    template <auto Member, typename Argument>
    static int CallBack(void* userData, Argument* argument)
    {
        GOPParser& self = *static_cast<GOPParser*>(userData);
        self.mGoesOn = self.mGoesOn && !self.mOwner.IsTerminated() &&
                       ZV_CALL_GUARDED("ZV::DecoderCUDA::DecodeGOP", [&] { return (self.*Member)(*argument); });
        return self.mGoesOn ? 1 : 0;
    }

    bool SequenceCallback(const CUVIDEOFORMAT& format);
    bool ParsedDecode(CUVIDPICPARAMS& picture);
    bool ParsedDisplay(const CUVIDPARSERDISPINFO& info);

    /// Pictures a second.
    struct FrameRate
    {
        WideInteger mFrames = kDefaultFramesPerSecond;
        WideInteger mSeconds = 1;
    };

    /// Numbers the pictures of one sequence at its own rate, from a picture whose number is known.
    struct Timeline
    {
        int64_t mTimestamp = 0;
        WideInteger mFrameNumber = 0; ///< Counted from the record's first picture.
        FrameRate mRate;

        WideInteger NumberAt(int64_t timestamp) const
        {
            return mFrameNumber + RoundToFrameNumber((WideInteger{timestamp} - mTimestamp) * mRate.mFrames,
                                                     kClockRate * mRate.mSeconds);
        }
    };

    /// Null for an index that no surface has.
    Surface* FindSurface(int index) { return index >= 0 && index < kDecodeSurfaceCount ? &mSurfaces[index] : nullptr; }
    int64_t TimestampToFrameIndex(int64_t timestamp);

    DecoderCUDA& mOwner;
    const DecodeRequest& mRequest;
    /// The parser's timestamps run on through all the sequences of a record, each stretch at its own sequence's rate.
    /// The first sequence begins at the packet's timestamp, 0.
    Timeline mTimeline;
    bool mHasSequence = false;
    /// The rate of a later sequence whose first picture has yet to be displayed.
    std::optional<FrameRate> mNextRate;
    DriverHandle<CUvideodecoder> mDecoder;
    std::array<Surface, kDecodeSurfaceCount> mSurfaces;
    bool mGoesOn = true;
};

void DecoderCUDA::GOPParser::Parse()
{
    CUVIDPARSERPARAMS parameters{};
    parameters.CodecType = cudaVideoCodec_H264;
    parameters.ulMaxNumDecodeSurfaces = kDecodeSurfaceCount;
    parameters.ulClockRate = kClockRate;
    parameters.ulErrorThreshold = kErrorThreshold;
    parameters.ulMaxDisplayDelay = kMaxDisplayDelay;
    parameters.pUserData = this;
    parameters.pfnSequenceCallback = CallBack<&GOPParser::SequenceCallback>;
    parameters.pfnDecodePicture = CallBack<&GOPParser::ParsedDecode>;
    parameters.pfnDisplayPicture = CallBack<&GOPParser::ParsedDisplay>;
    CUvideoparser created = nullptr;
    if (NVCUVID().cuvidCreateVideoParser(&created, &parameters) != CUDA_SUCCESS)
        return;
    const auto parser = Own(created, NVCUVID().cuvidDestroyVideoParser);

    CUVIDSOURCEDATAPACKET packet{};
    packet.flags = CUVID_PKT_ENDOFSTREAM | CUVID_PKT_TIMESTAMP;
    packet.payload_size = static_cast<uint32_t>(mRequest.mRecord.mPayload.size());
    packet.payload = mRequest.mRecord.mPayload.data();
    // A failure shows in the pictures that are not delivered.
    NVCUVID().cuvidParseVideoData(parser.get(), &packet);
}

bool DecoderCUDA::GOPParser::SequenceCallback(const CUVIDEOFORMAT& format)
{
    const bool hasRate = format.frame_rate.numerator != 0 && format.frame_rate.denominator != 0;
    const FrameRate rate =
        hasRate ? FrameRate{format.frame_rate.numerator, format.frame_rate.denominator} : FrameRate{};
    if (std::exchange(mHasSequence, true))
        mNextRate = rate;
    else
        mTimeline.mRate = rate;
    mDecoder = mOwner.EnsureDecoder(mRequest, format);
    return mDecoder != nullptr;
}

bool DecoderCUDA::GOPParser::ParsedDecode(CUVIDPICPARAMS& picture)
{
    Surface* surface = FindSurface(picture.CurrPicIdx);
    if (!surface || !mDecoder)
        return false;
    if (surface->mCopied && !surface->mCopied->PassThrough(kSurfaceTimeoutMilliseconds)) {
        // The host is holding the device. To go on would hand this picture out as the one that waits to be copied.
        ZV_TRACE(kDecodeTrace, 4, "DecoderCUDA - Timeout waiting for surface");
        surface->mCopied->PassThrough();
    }
    *surface = {mDecoder, nullptr};
    return NVCUVID().cuvidDecodePicture(mDecoder.get(), &picture) == CUDA_SUCCESS;
}

bool DecoderCUDA::GOPParser::ParsedDisplay(const CUVIDPARSERDISPINFO& info)
{
    Surface* surface = FindSurface(info.picture_index);
    if (!surface || !surface->mDecoder)
        return false;

    const DecodedPicture picture{info, surface->mDecoder, TimestampToFrameIndex(info.timestamp)};
    const auto copied = boost::make_shared<Gate>();
    const bool isPosted = Post(*mOwner.mCopyExecutor, [&owner = mOwner, &request = mRequest, picture, copied] {
        ZV_CALL_GUARDED("ZV::DecoderCUDA::CopySurface", [&] { owner.CopySurface(request, picture); });
        copied->Open();
    });
    if (isPosted)
        surface->mCopied = copied;
    else if (!mOwner.IsTerminated())
        ZV_TRACE(kDecodeTrace, 4, "DecoderCUDA - Queue of CopySurface failed");
    return true;
}

int64_t DecoderCUDA::GOPParser::TimestampToFrameIndex(int64_t timestamp)
{
    // The parser displays every picture of a sequence before it announces the next, so this picture is the first of
    // the new one. Its number is where the sequence before would have put it.
    if (mNextRate)
        mTimeline = {timestamp, mTimeline.NumberAt(timestamp), *std::exchange(mNextRate, std::nullopt)};
    return static_cast<int64_t>(mRequest.mRecord.mFirstFrameNumber + mTimeline.NumberAt(timestamp));
}

bool DecoderCUDA::IsSupported(const DevicePtr& device)
{
    return device && device->GetFramework() == kDeviceFramework_CUDA && LoadNVCUVID();
}

bool DecoderCUDA::CanDecode(const DevicePtr& device, const CRect& rect, moxmediatypes::FrameRate frameDuration,
                            VtPixelFormat format)
{
    if (!IsSupported(device) || format != kDecoderFormat_H264 || frameDuration <= 0 || rect.IsEmpty())
        return false;
    const auto toMacroblocks = [](int64_t pixels) { return (pixels + kMacroblockSize - 1) / kMacroblockSize; };
    const int64_t macroblocks = toMacroblocks(rect.Width()) * toMacroblocks(rect.Height());
    if (device->GetInfo().mComputeCapability < kModernEngineCapability)
        return macroblocks < kOldEngineMacroblockLimit;
    return rect.Width() >= kMinWidth && rect.Width() <= kMaxSide && rect.Height() >= kMinHeight &&
           rect.Height() <= kMaxSide &&
           macroblocks * moxmediatypes::kTicksPerSecond / frameDuration <= kMaxMacroblocksPerSecond;
}

DecoderCUDA::DecoderCUDA(const DevicePtr& device)
    : DecoderBase(device), mContext(boost::static_pointer_cast<CUctx_st>(ShareContext(*device))),
      mHardwareDecoders(mContext),
      mCopyExecutor(moxcore::threads::CreateSubExecutor(moxcore::threads::CreateIOBoundExecutor(), 1))
{}

void DecoderCUDA::ReleaseResources()
{
    mCopyExecutor.reset();
    {
        const std::lock_guard lock(mHardwareMutex);
        mHardwareDecoders.reset();
    }
    mContext.reset();
}

size_t DecoderCUDA::ReleaseIdleResources()
{
    const std::lock_guard lock(mHardwareMutex);
    return mHardwareDecoders ? mHardwareDecoders->ReleaseIdle() : 0;
}

DriverHandle<CUvideodecoder> DecoderCUDA::EnsureDecoder(const DecodeRequest& request, const CUVIDEOFORMAT& format)
{
    const FrameDescription& target = request.mDescription;
    const auto ensure = [&]() -> DriverHandle<CUvideodecoder> {
        const std::lock_guard lock(mHardwareMutex);
        return mHardwareDecoders ? mHardwareDecoders->EnsureDecoder(format, target.mWidth, target.mHeight,
                                                                    moxmediatypes::IsInterlaced(target.mFieldType))
                                 : nullptr;
    };
    DriverHandle<CUvideodecoder> decoder = ensure();
    if (decoder || IsTerminated())
        return decoder;

    // The driver may have refused for want of what the idle decoders and the pool hold. The purge asks this decoder
    // too, so the lock is not held across it.
    ReleaseIdleResources();
    {
        const ExclusiveAccess access(*request.mDevice);
        MakeRoomInDeviceMemory(*request.mDevice,
                               HardwareDecoderCache::EstimateDeviceBytes(format, target.mWidth, target.mHeight));
    }
    decoder = ensure();
    if (!decoder) {
        ZV_TRACE(kDecodeTrace, 4,
                 "DecoderCUDA - Unable to create a decoder for pictures of "
                     << format.coded_width << "x" << format.coded_height << " at " << target.mWidth << "x"
                     << target.mHeight);
    }
    return decoder;
}

PixelFormat DecoderCUDA::GetOutputPixelFormat(const GOPRecord& record, moxmediatypes::FieldType fieldType) const
{
    return SelectNV12Format(record.mIsVideoRange, record.mIs709, moxmediatypes::IsInterlaced(fieldType));
}

uint64_t DecoderCUDA::GetOutputFrameSize(int64_t width, int64_t height) const
{
    return GetNV12FrameSize(width, height);
}

void DecoderCUDA::DecodeGOP(const DecodeRequest& request)
{
    const ScopedTraceTimer timer(kDecodeTrace, 6, "DecodeGOP");
    const CUDAContextScope scope(mContext.get());
    if (scope.GetResult() == CUDA_SUCCESS)
        GOPParser(*this, request).Parse();
}

/// Runs on the copy worker, under the reservation of the request's worker, which waits for it. A picture that is lost
/// here leaves its frame pending, for its own request to decode again or to fail.
void DecoderCUDA::CopySurface(const DecodeRequest& request, const DecodedPicture& picture)
{
    const CUDAContextScope scope(mContext.get());
    if (scope.GetResult() != CUDA_SUCCESS || IsTerminated() || !IsPictureWanted(request, picture.mFrameIndex))
        return;
    // This waits for the hardware, so it comes before the exclusive access.
    const SurfaceMapping mapping = MapDecodedSurface(picture.mInfo, picture.mDecoder);
    if (!mapping.mAddress)
        return;

    Device& device = *request.mDevice;
    const ExclusiveAccess access(device);
    const VideoFrameRef frame = IsTerminated() ? nullptr : FindDestinationFrame(request, picture.mFrameIndex);
    if (!frame || Failed(CopyNV12(device, mapping.mAddress.get(), mapping.mPitch, frame)))
        return;
    if (const EventPtr event = EnqueueCompletionEvent(device); !event->HasFailed())
        DeliverFrame(request, picture.mFrameIndex, frame, event);
}

} // namespace ZV
