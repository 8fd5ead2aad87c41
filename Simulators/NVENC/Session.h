#pragma once

#include "Engine.h"

#include "Codec/CUDAAccess.h"
#include "Codec/HandleTable.h"

namespace Simulation::NVENC {

/// One encode session with its buffers, and the rules for their use. The caller holds Lock() around all else.
class Session
{
public:
    explicit Session(CUcontext context);

    [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock(mMutex); }
    CUdevice GetDevice() const { return mDevice; }

    void Initialize(const NV_ENC_INITIALIZE_PARAMS& parameters);
    void Reconfigure(const NV_ENC_RECONFIGURE_PARAMS& parameters);

    void RegisterResource(NV_ENC_REGISTER_RESOURCE& parameters);
    void UnregisterResource(NV_ENC_REGISTERED_PTR resource);
    void MapInput(NV_ENC_MAP_INPUT_RESOURCE& parameters);
    void UnmapInput(NV_ENC_INPUT_PTR input);
    void CreateBitstreamBuffer(NV_ENC_CREATE_BITSTREAM_BUFFER& parameters);
    void DestroyBitstreamBuffer(NV_ENC_OUTPUT_PTR output);

    /// NV_ENC_SUCCESS, or NV_ENC_ERR_NEED_MORE_INPUT when the picture is held back.
    NVENCSTATUS EncodePicture(const NV_ENC_PIC_PARAMS& parameters);
    void LockBitstream(NV_ENC_LOCK_BITSTREAM& parameters);
    void UnlockBitstream(NV_ENC_OUTPUT_PTR output);

    /// Refuses while the client has something left to release.
    void CheckReadyToDestroy() const;

    /// A call was made to fail. The client may now give up the pictures in flight without collecting them.
    void NotePlannedFailure();

    void RefuseUnregister(NV_ENC_REGISTERED_PTR resource) { mResources.RefuseRelease(resource); }
    void RefuseUnmap(NV_ENC_INPUT_PTR input) { mInputs.RefuseRelease(input); }
    void RefuseDestroy(NV_ENC_OUTPUT_PTR output) { mOutputs.RefuseRelease(output); }

private:
    struct Resource
    {
        CUdeviceptr mAddress;
        uint32_t mWidth;
        uint32_t mHeight;
        uint32_t mPitch;
    };

    struct Input
    {
        std::shared_ptr<Resource> mResource;
        std::shared_ptr<Result> mResult;
    };

    struct Output
    {
        uint32_t mCapacity = 0;
        std::shared_ptr<Result> mResult;
        bool mLocked = false;

        /// The surface of the submission and what it held, to notice a write while the encoder may be reading.
        std::shared_ptr<Resource> mResource;
        size_t mSamplesHash = 0;
    };

    void CheckInitialized() const;
    Engine& GetEngine();
    bool IsAllocated(const Resource& resource) const;
    bool IsMapped(const Resource& resource) const;
    /// Valid until the next call.
    const std::vector<uint8_t>& ReadSamples(const Resource& resource);
    void CheckPicture(const NV_ENC_PIC_PARAMS& parameters, const Resource& resource);

    std::mutex mMutex;
    CUcontext mContext;
    CUdevice mDevice = 0;
    std::optional<Engine> mEngine;
    std::vector<uint8_t> mSamples; ///< Kept, since a sanitizer makes so large an allocation slow.
    HandleTable<Resource> mResources{"NV_ENC_REGISTERED_PTR", NV_ENC_ERR_RESOURCE_NOT_REGISTERED};
    HandleTable<Input> mInputs{"NV_ENC_INPUT_PTR", NV_ENC_ERR_RESOURCE_NOT_MAPPED};
    HandleTable<Output> mOutputs{"NV_ENC_OUTPUT_PTR", NV_ENC_ERR_INVALID_PARAM};
};

} // namespace Simulation::NVENC
