/*
 * Simulates a decoder that keeps decoded pictures in host memory and shows them to the client in
 * device memory. Decode scales a picture to NV12 in one of mSurfaces, Map copies that surface into
 * a free buffer of mOutputs, and Unmap makes the buffer available again and overwrites it with
 * junk. Decode needs only mMutex, whereas work on device memory goes through Access, which also
 * waits for the context lock and pushes the context.
 */
#include "Decoder.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace Simulation::NVCUVID {
namespace {

constexpr int kMinWidth = 48;
constexpr int kMinHeight = 16;
constexpr int kMaxOutputSurfaces = 64;
constexpr int kPitchAlignment = 256;

// libswscale writes whole vectors. The room also makes sure that a pitch is never the width.
constexpr int kRowSlack = 64;

// What padding, a picture without its references and an unmapped surface hold.
constexpr uint8_t kJunk = 0xcd;

constexpr const char* kMappingKind = "cuvid mapping";

const void* MappingHandle(CUdeviceptr address)
{
    return reinterpret_cast<const void*>(address);
}

// The bounds must not be negative, as the casts would turn them into huge values.
bool IsWithin(tcu_ulong value, int64_t least, int64_t most)
{
    return value >= static_cast<tcu_ulong>(least) && value <= static_cast<tcu_ulong>(most);
}

void Delay(const char* setting)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(GetNumber(setting, 0)));
}

CUcontext CurrentContext()
{
    const InternalCalls internal;
    CUcontext context = nullptr;
    cuCtxGetCurrent(&context);
    return context;
}

void Validate(const CUVIDDECODECREATEINFO& info)
{
    // Counts out of range and odd target sizes go on record as violations. Formats and sizes that
    // the device lacks are refused without one, since a correct client can run into them.
    Require(IsWithin(info.ulNumDecodeSurfaces, 1, kMaxDecodeSurfaces), CUDA_ERROR_INVALID_VALUE,
            "the number of decode surfaces is outside 1 to 32");
    Require(IsWithin(info.ulNumOutputSurfaces, 1, kMaxOutputSurfaces), CUDA_ERROR_INVALID_VALUE,
            "the number of output surfaces is outside 1 to 64");
    FailUnless(info.CodecType == cudaVideoCodec_H264 && info.ChromaFormat == cudaVideoChromaFormat_420 &&
                   info.bitDepthMinus8 == 0 && info.OutputFormat == cudaVideoSurfaceFormat_NV12 &&
                   info.DeinterlaceMode == cudaVideoDeinterlaceMode_Weave,
               CUDA_ERROR_NOT_SUPPORTED);
    // The settings let a test narrow the range. The first two checks include kMaxSide, so a larger
    // maximum in the settings does not widen it.
    FailUnless(IsWithin(info.ulWidth, GetNumber("NVCUVID_MIN_WIDTH", kMinWidth), kMaxSide) &&
                   IsWithin(info.ulHeight, GetNumber("NVCUVID_MIN_HEIGHT", kMinHeight), kMaxSide) &&
                   IsWithin(info.ulWidth, 0, GetNumber("NVCUVID_MAX_WIDTH", kMaxSide)) &&
                   IsWithin(info.ulHeight, 0, GetNumber("NVCUVID_MAX_HEIGHT", kMaxSide)),
               CUDA_ERROR_NOT_SUPPORTED);
    FailUnless(IsWithin(info.ulTargetWidth, 1, kMaxSide) && IsWithin(info.ulTargetHeight, 1, kMaxSide),
               CUDA_ERROR_INVALID_VALUE);
    // The interface asks for even sides. Hardware may take odd ones, but a client that relies on it is at fault.
    Require(info.ulTargetWidth % 2 == 0 && info.ulTargetHeight % 2 == 0, CUDA_ERROR_INVALID_VALUE,
            "the target size is odd");
}

/// The part of a `width` by `height` picture that `rect` names; a null rectangle names all of it.
template <class Area, class Rect>
Area ToArea(const Rect& rect, tcu_ulong width, tcu_ulong height)
{
    if (rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0)
        return {0, 0, static_cast<int>(width), static_cast<int>(height)};
    Require(rect.left >= 0 && rect.left < rect.right && IsWithin(rect.right, 0, width) && rect.top >= 0 &&
                rect.top < rect.bottom && IsWithin(rect.bottom, 0, height),
            CUDA_ERROR_INVALID_VALUE, "a rectangle is empty or outside its picture");
    // The right and bottom edges are exclusive: a left of 8 and a right of 648 give a width of
    // 640.
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace

// Holds what work on device memory needs. The members are built in the order of their declaration:
// context lock, mMutex, pushed context. The order matters: if mMutex came first, a thread could
// hold it while waiting for the context lock, and the holder of the context lock would then hang
// in Decode.
class Decoder::Access
{
public:
    explicit Access(Decoder& decoder) : mContextLock(Exclude(decoder)), mLock(decoder.mMutex), mScope(decoder.mContext)
    {}

    // A context that cannot be pushed does not throw here, because a decoder has to be releasable
    // after its context is gone. Whoever needs the context must check this.
    bool HasContext() const { return mScope.IsCurrent(); }

private:
    static std::unique_lock<std::recursive_mutex> Exclude(Decoder& decoder)
    {
        if (decoder.mLock)
            return decoder.mLock->Exclude();
        // Without a context lock the decoder cannot wait for other users of the context, so the
        // caller must have brought the right one along.
        Require(decoder.mContext && CurrentContext() == decoder.mContext, CUDA_ERROR_INVALID_CONTEXT,
                "the decoder has no context lock, and its context is not current");
        return {};
    }

    std::unique_lock<std::recursive_mutex> mContextLock;
    std::lock_guard<std::mutex> mLock;
    ContextScope mScope;
};

// The parameter has been moved from when mContext is initialised, so that reads mLock, which must
// therefore be declared before mContext.
Decoder::Decoder(const CUVIDDECODECREATEINFO& info, std::shared_ptr<ContextLock> lock)
    : mInfo(info), mLock(std::move(lock)), mContext(mLock ? mLock->GetContext() : CurrentContext())
{
    Validate(info);
    mSource = ToArea<Area>(info.display_area, info.ulWidth, info.ulHeight);
    mTarget = ToArea<Area>(info.target_rect, info.ulTargetWidth, info.ulTargetHeight);
    // A width of 1920 becomes 1984 with the slack and 2048 after rounding. A width of 256 gives
    // 512, although it is a multiple of the alignment itself.
    mPitch = FFALIGN(info.ulTargetWidth + kRowSlack, kPitchAlignment);
    // The surfaces start empty, by which Map recognises one that was never decoded into.
    mSurfaces.resize(info.ulNumDecodeSurfaces);

    // Both sides are given as limited range, so that samples keep their values whatever the stream's range is.
    mScaler.reset(sws_getContext(mSource.mWidth, mSource.mHeight, AV_PIX_FMT_YUV420P, mTarget.mWidth, mTarget.mHeight,
                                 AV_PIX_FMT_NV12, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    FailUnless(mScaler != nullptr, CUDA_ERROR_NOT_SUPPORTED);
    AllocateOutputs();
}

void Decoder::AllocateOutputs()
{
    const Access access(*this);
    FailUnless(access.HasContext(), CUDA_ERROR_INVALID_CONTEXT);
    while (mOutputs.size() < mInfo.ulNumOutputSurfaces) {
        CUdeviceptr address = 0;
        if (const CUresult result = cuMemAlloc(&address, SurfaceSize()); result != CUDA_SUCCESS) {
            // The constructor calls this, and when it throws no destructor of the decoder runs, so
            // the buffers allocated so far have to be freed here.
            FreeOutputs();
            throw Refusal{result, nullptr};
        }
        mOutputs.push_back({address});
    }
}

// Expects the context to be current, as it is within an Access that has one.
void Decoder::FreeOutputs()
{
    for (const Output& output : mOutputs)
        cuMemFree(output.mAddress);
    mOutputs.clear();
}

void Decoder::ReleaseDeviceMemory()
{
    const Access access(*this);
    // All outputs are checked before any is freed, so a refused call changes nothing. A mapping
    // that the client tried to unmap, but was made to fail at, does not count against it.
    for (const Output& output : mOutputs)
        Require(!output.mMapped || output.mUnmapRefused, CUDA_ERROR_INVALID_VALUE, "a surface is still mapped");
    if (access.HasContext())
        FreeOutputs();
}

size_t Decoder::LumaSize() const
{
    // The offset of the chroma plane in a surface. A pitch of 2048 and a height of 1080 give
    // 2211840 bytes.
    return size_t{mPitch} * FFALIGN(mInfo.ulTargetHeight, 2);
}

void Decoder::Decode(const CUVIDPICPARAMS& parameters, const Picture& picture)
{
    const AVFrame& frame = *picture.mFrame;
    // Validate has made sure that there is at least one surface, so the subtraction does not wrap.
    Require(parameters.CurrPicIdx >= 0 && IsWithin(parameters.CurrPicIdx, 0, mInfo.ulNumDecodeSurfaces - 1),
            CUDA_ERROR_INVALID_VALUE, "the decoder has no surface of that index");
    // The frame may be larger than the size the decoder was made for, but only by what rounding up
    // to whole macroblocks adds, or to pairs of them in height.
    Require(IsWithin(frame.width, mInfo.ulWidth, FFALIGN(mInfo.ulWidth, kMacroblockSize)) &&
                IsWithin(frame.height, mInfo.ulHeight, FFALIGN(mInfo.ulHeight, 2 * kMacroblockSize)),
            CUDA_ERROR_INVALID_VALUE, "the decoder was made for another coded size");
    FailUnless(frame.format == AV_PIX_FMT_YUV420P || frame.format == AV_PIX_FMT_YUVJ420P, CUDA_ERROR_NOT_SUPPORTED);
    // The delay comes before the lock, so that a slow decode does not hold up other calls to this
    // decoder.
    Delay("NVCUVID_DECODE_DELAY_MS");

    const std::lock_guard lock(mMutex);
    std::vector<uint8_t>& surface = mSurfaces[parameters.CurrPicIdx];
    // This also gives the surface its size, so Map accepts it even if the picture is dropped
    // below.
    surface.assign(SurfaceSize(), kJunk);

    // A picture is only as good as its references, which must have gone through this very decoder.
    const bool hasReferences = picture.mReferenceSerial == 0 || picture.mReferenceSerial == mReferenceSerial;
    // The surface stays junk and mReferenceSerial stays as it was, so the damage spreads. If
    // picture 5 is dropped while the serial is 4, picture 6, which refers to 5, is dropped too.
    // Pictures recover with one whose reference serial is 0.
    if (!hasReferences)
        return;
    if (parameters.ref_pic_flag)
        mReferenceSerial = picture.mSerial;
    Render(frame, surface);
}

// Scales the source area into the target area and leaves the rest of the surface as it is, which
// is junk after Decode. The surface must already have its full size.
void Decoder::Render(const AVFrame& frame, std::vector<uint8_t>& surface)
{
    // The chroma planes have half the rows and columns: a crop of 16 rows and 8 columns starts at
    // row 8 and column 4 there.
    const auto sourcePlane = [&](int plane, int subsampling) {
        return frame.data[plane] + mSource.mTop / subsampling * frame.linesize[plane] + mSource.mLeft / subsampling;
    };
    const uint8_t* const source[AV_NUM_DATA_POINTERS] = {sourcePlane(0, 1), sourcePlane(1, 2), sourcePlane(2, 2)};

    const int pitch = static_cast<int>(mPitch);
    const int pitches[AV_NUM_DATA_POINTERS] = {pitch, pitch};
    // NV12 interleaves the two chroma samples, so each pair of columns takes two bytes and the
    // offset has to be even: a left edge of 11 starts at byte 10.
    uint8_t* const target[AV_NUM_DATA_POINTERS] = {
        &surface[mTarget.mTop * pitch + mTarget.mLeft],
        &surface[LumaSize() + mTarget.mTop / 2 * pitch + mTarget.mLeft / 2 * 2]};
    sws_scale(mScaler.get(), source, frame.linesize, 0, mSource.mHeight, target, pitches);
}

CUdeviceptr Decoder::Map(int index, CUstream stream)
{
    Delay("NVCUVID_MAP_DELAY_MS");

    const Access access(*this);
    FailUnless(access.HasContext(), CUDA_ERROR_INVALID_CONTEXT);
    Require(index >= 0 && index < std::ssize(mSurfaces) && !mSurfaces[index].empty(), CUDA_ERROR_INVALID_VALUE,
            "no picture was decoded into that surface");

    const auto isMapped = [](const Output& output) { return output.mMapped; };
    const auto output = std::find_if_not(mOutputs.begin(), mOutputs.end(), isMapped);
    if (output == mOutputs.end()) {
        // If an unmap was made to fail, the client may not be to blame for the shortage, and no
        // violation is recorded.
        const bool excused = std::any_of(mOutputs.begin(), mOutputs.end(), std::mem_fn(&Output::mUnmapRefused));
        throw Refusal{CUDA_ERROR_MAP_FAILED, excused ? nullptr : "every output surface is mapped already"};
    }
    // The setting lets a test run out of mappings while there are still free outputs.
    const int64_t mapped = std::count_if(mOutputs.begin(), mOutputs.end(), isMapped);
    FailUnless(mapped < GetNumber("NVCUVID_MAX_MAPPED", kMaxOutputSurfaces), CUDA_ERROR_MAP_FAILED);

    // Work that is already in the client's stream ends before the buffer is overwritten.
    CUresult result = stream ? cuStreamSynchronize(stream) : CUDA_SUCCESS;
    if (result == CUDA_SUCCESS)
        result = cuMemcpyHtoD(output->mAddress, mSurfaces[index].data(), SurfaceSize());
    FailUnless(result == CUDA_SUCCESS, result);

    // Marked only now, so that a failed wait or copy leaves the output free for the next attempt.
    output->mMapped = true;
    HandleCreated(kMappingKind, MappingHandle(output->mAddress));
    return output->mAddress;
}

// Call it with mMutex held. Only the start address of a mapping matches, not one inside it.
Decoder::Output& Decoder::FindMapped(CUdeviceptr address)
{
    FailUnless(address != 0, CUDA_ERROR_INVALID_VALUE);
    const auto output = std::find_if(mOutputs.begin(), mOutputs.end(), [&](const Output& candidate) {
        return candidate.mMapped && candidate.mAddress == address;
    });
    Require(output != mOutputs.end(), CUDA_ERROR_INVALID_VALUE, "this decoder has no mapping at that address");
    return *output;
}

void Decoder::Unmap(CUdeviceptr address)
{
    const Access access(*this);
    // Assigning a new Output with just the address resets the other fields, a refused unmap among
    // them.
    FindMapped(address) = {address};
    HandleDestroyed(kMappingKind, MappingHandle(address));

    // In the default stream, as the next mapping would: work that this does not wait for reads junk every time.
    const std::vector<uint8_t> junk(SurfaceSize(), kJunk);
    // When the context is gone the junk is left out, but the unmapping has already taken effect.
    if (access.HasContext())
        cuMemcpyHtoDAsync(address, junk.data(), junk.size(), nullptr);
}

// Touches no device memory, so mMutex is enough. The output stays mapped and a later Unmap of the
// address still works, while Map and ReleaseDeviceMemory no longer blame the client for it.
void Decoder::RefuseUnmap(CUdeviceptr address)
{
    const std::lock_guard lock(mMutex);
    FindMapped(address).mUnmapRefused = true;
    HandleReleaseRefused(kMappingKind, MappingHandle(address));
}

} // namespace Simulation::NVCUVID
