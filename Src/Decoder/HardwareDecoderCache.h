#pragma once

#include "Drivers/DriverHandle.h"
#include "Drivers/NVCUVID.h"

#include <moxcore/Guid.h>

#include <list>

namespace ZV {

inline constexpr int kDecodeSurfaceCount = 20;

/// The hardware decoders of one CUDA context, by configuration: they are slow to make, and a timeline comes back to the
/// same few. For one thread at a time.
class HardwareDecoderCache
{
public:
    explicit HardwareDecoderCache(DriverHandle<CUcontext> context) : mContext(std::move(context)) {}

    /// A decoder that scales pictures of `format` to `width` by `height`, each rounded up to even as in the frames that
    /// hold them; empty when the driver makes none. It keeps its lock and its context alive, and may outlast the cache.
    DriverHandle<CUvideodecoder> EnsureDecoder(const CUVIDEOFORMAT& format, int width, int height, bool isInterlaced);

    /// Destroys the decoders that nobody else holds, and returns about how much device memory they had.
    size_t ReleaseIdle();

    /// About how much device memory the driver needs for such a decoder: its decode and output surfaces.
    static size_t EstimateDeviceBytes(const CUVIDEOFORMAT& format, int width, int height);

private:
    struct Entry
    {
        moxcore::utility::Guid mKey;
        DriverHandle<CUvideodecoder> mDecoder;
        size_t mDeviceBytes;
    };

    bool EnsureLock();
    DriverHandle<CUvideodecoder> Create(CUVIDDECODECREATEINFO info) const;

    const DriverHandle<CUcontext> mContext;
    DriverHandle<CUvideoctxlock> mLock;
    std::list<Entry> mEntries; ///< The most recently used comes first.
};

} // namespace ZV
