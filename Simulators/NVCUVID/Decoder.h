#pragma once

#include "ContextLock.h"

#include <vector>

namespace Simulation::NVCUVID {

/// Decode surfaces, which the client cannot see, and the few output surfaces in device memory that a mapping copies
/// them to. Safe from any thread.
class Decoder
{
public:
    /// Without a `lock` the decoder belongs to the current context, which must then be current for every mapping.
    Decoder(const CUVIDDECODECREATEINFO& info, std::shared_ptr<ContextLock> lock);

    void Decode(const CUVIDPICPARAMS& parameters, const Picture& picture);

    /// The copy is ordered behind the work in `stream`, and is complete on return.
    CUdeviceptr Map(int index, CUstream stream);
    void Unmap(CUdeviceptr address);

    /// The call to unmap was made to fail: the surface stays taken, and nobody is to blame for that.
    void RefuseUnmap(CUdeviceptr address);

    /// Frees the output surfaces. Nothing can be mapped afterwards.
    void ReleaseDeviceMemory();

    unsigned int GetPitch() const { return mPitch; }
    bool Uses(const ContextLock& lock) const { return mLock.get() == &lock; }

private:
    struct Output
    {
        CUdeviceptr mAddress = 0;
        bool mMapped = false;
        bool mUnmapRefused = false;
    };

    struct Area
    {
        int mLeft;
        int mTop;
        int mWidth;
        int mHeight;
    };

    /// The right to use the decoder and its context.
    class Access;

    void AllocateOutputs();
    void FreeOutputs();
    void Render(const AVFrame& frame, std::vector<uint8_t>& surface);
    Output& FindMapped(CUdeviceptr address);
    size_t LumaSize() const;
    size_t SurfaceSize() const { return LumaSize() * 3 / 2; }

    const CUVIDDECODECREATEINFO mInfo;
    const std::shared_ptr<ContextLock> mLock;
    CUcontext mContext = nullptr;
    Area mSource = {};
    Area mTarget = {};
    unsigned int mPitch = 0;

    std::mutex mMutex;
    Owned<SwsContext> mScaler;
    uint64_t mReferenceSerial = 0;

    /// Laid out as an output surface; empty until a picture is decoded into it.
    std::vector<std::vector<uint8_t>> mSurfaces;
    std::vector<Output> mOutputs;
};

} // namespace Simulation::NVCUVID
