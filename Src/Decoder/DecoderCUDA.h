#pragma once

#include "Decoder/DecoderBase.h"
#include "Decoder/HardwareDecoderCache.h"

namespace ZV {

/// Decodes H.264 with NVCUVID. The request worker parses and decodes, while a second worker copies the finished
/// surfaces into frames.
class DecoderCUDA final : public DecoderBase
{
public:
    static bool IsSupported(const DevicePtr& device);
    static bool CanDecode(const DevicePtr& device, const CRect& rect, moxmediatypes::FrameRate frameDuration,
                          VtPixelFormat format);

    /// For the device's present context.
    explicit DecoderCUDA(const DevicePtr& device);

    size_t ReleaseIdleResources() override;

private:
    class GOPParser;

    /// A picture that is ready for display, in a surface of mDecoder.
    struct DecodedPicture
    {
        CUVIDPARSERDISPINFO mInfo;
        DriverHandle<CUvideodecoder> mDecoder;
        int64_t mFrameIndex;
    };

    void DecodeGOP(const DecodeRequest& request) override;
    PixelFormat GetOutputPixelFormat(const GOPRecord& record, moxmediatypes::FieldType fieldType) const override;
    uint64_t GetOutputFrameSize(int64_t width, int64_t height) const override;
    void ReleaseResources() override;

    void CopySurface(const DecodeRequest& request, const DecodedPicture& picture);

    /// Empty when the driver makes none, even once the idle decoders and the device's pool have made room.
    DriverHandle<CUvideodecoder> EnsureDecoder(const DecodeRequest& request, const CUVIDEOFORMAT& format);

    // All three last until ReleaseResources.
    DriverHandle<CUcontext> mContext;
    std::optional<HardwareDecoderCache> mHardwareDecoders;
    moxcore::threads::AsyncExecutorPtr mCopyExecutor;
    /// Guards mHardwareDecoders, which a purge may reach from any thread.
    std::mutex mHardwareMutex;
};

} // namespace ZV
