/*
 * Hands out video decoders from a short list in order of last use, creating one only when no entry
 * fits the request. Each request becomes a creation record, whose hash is the entry's key: a hit
 * moves to the front, and a miss may push out the last entry before the driver is asked. The lock
 * goes into the record, so it has to exist first. Callers share ownership with the list, so a
 * dropped entry's decoder lives until its last holder lets go.
 */
#include "Decoder/HardwareDecoderCache.h"

#include "Drivers/CUDA.h"
#include "Support/Rounding.h"

#include <moxcore/Hash.h>

#include <algorithm>

namespace ZV {
namespace {

constexpr size_t kMaxCachedDecoders = 6;
constexpr int kOutputSurfaceCount = 2;

CUVIDDECODECREATEINFO DescribeDecoder(const CUVIDEOFORMAT& format, int width, int height, CUvideoctxlock lock)
{
    CUVIDDECODECREATEINFO info{};
    // The coded size includes padding to whole blocks, such as 1088 lines for a 1080-line picture;
    // the display area below marks the part to show.
    info.ulWidth = format.coded_width;
    info.ulHeight = format.coded_height;
    info.ulNumDecodeSurfaces = kDecodeSurfaceCount;
    info.CodecType = format.codec;
    info.ChromaFormat = format.chroma_format;
    info.ulCreationFlags = cudaVideoCreate_PreferCUVID;
    info.display_area.left = static_cast<short>(format.display_area.left);
    info.display_area.top = static_cast<short>(format.display_area.top);
    info.display_area.right = static_cast<short>(format.display_area.right);
    info.display_area.bottom = static_cast<short>(format.display_area.bottom);
    info.OutputFormat = cudaVideoSurfaceFormat_NV12;
    info.DeinterlaceMode = cudaVideoDeinterlaceMode_Weave;
    // The driver takes even sizes only. A frame holds its picture at even width and height, so nothing is lost, and a
    // frame whose side is one less shares the decoder.
    info.ulTargetWidth = static_cast<tcu_ulong>(RoundUp(width, 2));
    info.ulTargetHeight = static_cast<tcu_ulong>(RoundUp(height, 2));
    info.ulNumOutputSurfaces = kOutputSurfaceCount;
    info.vidLock = lock;
    return info;
}

/// The decode surfaces at the stream's size, and the output surfaces at the frames', as NV12.
size_t DeviceBytesOf(const CUVIDDECODECREATEINFO& info)
{
    const auto surfaceBytes = [](tcu_ulong width, tcu_ulong height) {
        // A 1920 by 1088 surface takes 1920 * 1088 * 3 / 2 = 3133440 bytes. Both sides are even,
        // so the division is exact.
        return static_cast<size_t>(RoundUp(width, 2) * RoundUp(height, 2) * 3 / 2);
    };
    return surfaceBytes(info.ulWidth, info.ulHeight) * info.ulNumDecodeSurfaces +
           surfaceBytes(info.ulTargetWidth, info.ulTargetHeight) * info.ulNumOutputSurfaces;
}

/// Covers every field that can differ within one cache.
moxcore::utility::Guid DecoderInfoHash(const CUVIDDECODECREATEINFO& info, bool isInterlaced)
{
    // Surface counts, output format and flags are constants, and the lock is the same for the
    // whole cache. A field that starts to vary in DescribeDecoder must be mixed in here, or
    // differing requests would share a decoder.
    moxcore::utility::Murmur3Mixer hash;
    hash.MixInText("DecoderInfoHash");
    for (const auto size : {info.ulWidth, info.ulHeight, info.ulTargetWidth, info.ulTargetHeight})
        hash.MixInValue(size);
    hash.MixInValue(info.CodecType);
    hash.MixInValue(info.ChromaFormat);
    hash.MixInValue(info.display_area);
    // The record has no such field, so this alone keeps interlaced and progressive streams of
    // equal size apart.
    hash.MixInValue(isInterlaced);
    return hash.ToGuid();
}

} // namespace

DriverHandle<CUvideodecoder> HardwareDecoderCache::EnsureDecoder(const CUVIDEOFORMAT& format, int width, int height,
                                                                 bool isInterlaced)
{
    if (!EnsureLock())
        return {};
    const CUVIDDECODECREATEINFO info = DescribeDecoder(format, width, height, mLock.get());
    const moxcore::utility::Guid key = DecoderInfoHash(info, isInterlaced);
    const auto found =
        std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry& entry) { return entry.mKey == key; });
    if (found != mEntries.end()) {
        // Splicing relinks the node without copying it, so `found` stays valid for the next line.
        mEntries.splice(mEntries.begin(), mEntries, found);
        return found->mDecoder;
    }

    // Before the creation, which may need its memory.
    if (mEntries.size() == kMaxCachedDecoders)
        mEntries.pop_back();
    DriverHandle<CUvideodecoder> decoder = Create(info);
    // A failed creation is not stored, so the next such request asks the driver again.
    if (decoder)
        mEntries.push_front({key, decoder, DeviceBytesOf(info)});
    return decoder;
}

size_t HardwareDecoderCache::ReleaseIdle()
{
    // Only this cache hands its decoders out, so one that it alone holds stays idle.
    size_t bytes = 0;
    std::erase_if(mEntries, [&](const Entry& entry) {
        const bool isIdle = entry.mDecoder.use_count() == 1;
        bytes += isIdle ? entry.mDeviceBytes : 0;
        return isIdle;
    });
    return bytes;
}

size_t HardwareDecoderCache::EstimateDeviceBytes(const CUVIDEOFORMAT& format, int width, int height)
{
    // The record serves only for the sum and never reaches the driver, so it needs no lock.
    return DeviceBytesOf(DescribeDecoder(format, width, height, nullptr));
}

bool HardwareDecoderCache::EnsureLock()
{
    CUvideoctxlock lock = nullptr;
    // A failure leaves mLock empty, and the next request tries again.
    if (!mLock && NVCUVID().cuvidCtxLockCreate(&lock, mContext.get()) == CUDA_SUCCESS)
        mLock = OwnInContext(mContext, lock, NVCUVID().cuvidCtxLockDestroy);
    return mLock != nullptr;
}

DriverHandle<CUvideodecoder> HardwareDecoderCache::Create(CUVIDDECODECREATEINFO info) const
{
    CUvideodecoder decoder = nullptr;
    if (NVCUVID().cuvidCreateDecoder(&decoder, &info) != CUDA_SUCCESS)
        return {};
    // The deleter never uses the captured lock, but holding it keeps the lock from being destroyed
    // before the decoder.
    return OwnInContext(mContext, decoder,
                        [lock = mLock](CUvideodecoder object) { NVCUVID().cuvidDestroyDecoder(object); });
}

} // namespace ZV
