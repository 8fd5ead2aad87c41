#pragma once

#include "Encoder/Service.h"
#include "Encoder/StreamBuffer.h"

#include <array>
#include <optional>
#include <vector>

namespace ZV {

/// One open NVIDIA encoder, set up for H.264, that encodes one stream after another. Everything is allocated in
/// Initialize and released with the session. For one thread at a time; it makes its own context current as needed.
class Session
{
public:
    /// A picture that a surface holds, as it was given to the encoder.
    struct t_source
    {
        uint64_t mTimestamp = 0; ///< Counts the session's pictures in the order that they were given.
        uint32_t mWidth = 0;
        uint32_t mHeight = 0;
        NV_ENC_PIC_STRUCT mPictureStruct = NV_ENC_PIC_STRUCT_FRAME;
    };

    /// What one picture needs while it is in flight. The handles are released from the last to the first.
    struct t_encodeBuffer
    {
        static constexpr int kType_None = -1;

        int mType = kType_None; ///< Otherwise an NV_ENC_INPUT_RESOURCE_TYPE.
        uint32_t mPitch = 0;    ///< Of both memories.
        DriverHandle<void*> mStaging;
        DriverHandle<void*> mSurface;
        DriverHandle<NV_ENC_OUTPUT_PTR> mBitstream;
        DriverHandle<NV_ENC_REGISTERED_PTR> mRegistration;
        DriverHandle<NV_ENC_INPUT_PTR> mMappedInput; ///< Empty unless the picture is in flight.
        /// The picture on the surface, kept until the surface is written over, so that it can be coded again after a
        /// loss. With B-pictures a buffer's bitstream may be another picture's, so the picture may still be to come
        /// out when its buffer is collected.
        std::optional<t_source> mSource;
    };

    Session(Service& service, int deviceIndex) : mService(service), mDeviceIndex(deviceIndex) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    /// After a failure the session is only good for destroying.
    Result Initialize();

    int GetDeviceIndex() const { return mDeviceIndex; }
    const DriverHandle<CUcontext>& GetContext() const { return mContext; }
    const StreamParameters& GetStream() const { return mStream; }

    /// Begins a stream in `output`, which must stay until its end. The pictures that an earlier stream has left in
    /// flight are dropped. Parameters that are refused change nothing.
    Result EncodeStart(std::span<uint8_t> output, const StreamParameters& parameters,
                       StreamBuffer::Overflow overflow = {});

    /// Submits a picture, and waits only when all buffers are in flight. After a failure this picture is not in the
    /// stream, and the stream can go on. Only kResult_OutputBufferTooSmall means that an earlier picture is lost, and
    /// that the stream cannot go on. An earlier picture whose bitstream cannot be collected is lost alone, which
    /// EncodeEnd tells.
    Result EncodeFrame(uint32_t width, uint32_t height, const uint8_t* const* planes, const int32_t* pitches,
                       NV_ENC_PIC_STRUCT pictureStruct, InputFormat format);

    /// Collects the pictures in flight, and gives the start record with the bitstream; nothing on failure, but for
    /// kResult_PicturesLost, which gives every picture of the stream but those whose bitstream could not be collected.
    Result EncodeEnd(std::span<const uint8_t>& outStream);

    /// Converts a picture of the host, or one of float BGRA pixels in device memory, into the buffer's surface. The
    /// session's context must be current.
    static Result FillInputFrame(t_encodeBuffer& buffer, uint32_t width, uint32_t height, const uint8_t* const* planes,
                                 const int32_t* pitches, InputFormat format);
    Result FillInputFrame(t_encodeBuffer& buffer, uint32_t width, uint32_t height, CUdeviceptr source, int sourcePitch);

private:
    static constexpr size_t kBufferCount = 6;

    Result CheckCodec();
    Result Configure();
    Result AllocateIOBuffers();
    Result AllocateSurface(t_encodeBuffer& buffer);
    Result AttachToEncoder(t_encodeBuffer& buffer);
    void FreeIOBuffers();

    Result Submit(t_encodeBuffer& buffer, const t_source& source);
    Result EncodePicture(NV_ENC_PIC_PARAMS& picture);
    Result Reset(NV_ENC_PIC_PARAMS& picture);
    Result ProcessBuffer();
    void RetireOldest();
    Result SendEndOfStream();
    Result Flush();
    Result DiscardPending();
    Result GoOnAfterLoss();
    void CodeAgain();
    bool IsUncollected(uint64_t timestamp) const;

    /// Own, for an object of the encoder, which must outlive it. `release` is an entry point of the driver.
    template <typename Release>
    DriverHandle<void*> OwnInEncoder(void* handle, Release release) const
    {
        return Own(handle, [encoder = mEncoder.get(), release](void* object) { release(encoder, object); });
    }

    Service& mService;
    const int mDeviceIndex;
    bool mIsInitialized = false;
    DriverHandle<CUcontext> mContext;
    DriverHandle<void*> mEncoder;
    const NVENCDriver* mDriver = nullptr;

    // What the encoder is set up for at present.
    NV_ENC_INITIALIZE_PARAMS mParameters{};
    NV_ENC_CONFIG mConfig{};
    /// The smallest picture that the driver codes.
    uint32_t mMinWidth = 1;
    uint32_t mMinHeight = 1;

    StreamParameters mStream;
    StreamBuffer mOutput;
    bool mIsFirstPicture = false;
    bool mArePicturesLost = false; ///< Since the stream began, for their bitstream could not be collected.

    uint64_t mNextTimestamp = 0;
    /// The pictures in flight whose bitstream has not come out, oldest first, and the newest that has come out since
    /// the ring last started anew.
    std::vector<uint64_t> mUncollected;
    std::optional<uint64_t> mNewestCollected;

    // A ring. A buffer counts as pending only once the encoder has taken its picture, or collecting it would hang.
    std::array<t_encodeBuffer, kBufferCount> mBuffers;
    size_t mOldest = 0;
    size_t mPendingCount = 0;
};

} // namespace ZV
