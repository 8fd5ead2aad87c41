// The set-up of a session, and its buffers.
#include "Encoder/Session.h"

#include "Encoder/Capabilities.h"
#include "Encoder/InputSurface.h"
#include "Encoder/NVENCDiagnostics.h"

#include <algorithm>
#include <cstring>

namespace ZV {
namespace {

// Also the IDR period, so every group can be decoded without the one before. At the initial 30
// frames per second an IDR picture comes every half second.
constexpr uint32_t kGOPLength = 15;
// MakeConfig adds one to get the distance between P-pictures: 2 gives 3, the pattern I B B P B B
// P.
constexpr int kBPicturesInARow = 2;
constexpr uint32_t kInitialBitRate = 20'000'000;
constexpr uint32_t kInitialFramesPerSecond = 30;
/// H.264 allows a macroblock of 8-bit 4:2:0 no more than 128 bits beyond its raw samples, (256 + 2 * 64) * 8 bits.
/// That bounds a picture of the largest size, with room for the slice headers and the parameter sets, whatever the
/// rate. The rate's own bound is looser: 50 Mbit/s needs level 4.1, whose coded picture buffer holds 62.5 Mbit.
constexpr uint32_t kMaxMacroblockBytes = (128 + (256 + 2 * 64) * 8) / 8;
constexpr uint32_t kHeaderBytes = 64 << 10;
// Whole macroblocks at 400 bytes each, plus the headers. A surface of 1920 by 1088, for instance,
// would need 120 * 68 * 400 + 65,536 = 3,329,536 bytes. The divisions drop remainders, so the
// surface's sides have to be multiples of 16 for this to bound the picture.
constexpr uint32_t kBitstreamBufferSize =
    kSurfaceWidth / 16 * (kSurfaceHeight / 16) * kMaxMacroblockBytes + kHeaderBytes;
// The widest element that cuMemAllocPitch accepts; it influences the pitch that the driver picks.
constexpr unsigned kSurfaceElementBytes = 16;

constexpr const char* kAllocateFunction = "ZV::Session::AllocateIOBuffers";

// Later versions of the interface have retired this preset.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
const GUID& kPreset = NV_ENC_PRESET_DEFAULT_GUID;
#pragma GCC diagnostic pop

// Comparing raw bytes works because a GUID has no padding between its fields.
bool IsH264(const GUID& codec)
{
    return std::memcmp(&codec, &NV_ENC_CODEC_H264_GUID, sizeof(GUID)) == 0;
}

// Starts from the driver's preset and overrides only what the stream depends on; the other
// settings stay as the preset has them. Repeating the parameter sets at each IDR picture lets a
// decoder begin at any of them.
NV_ENC_CONFIG MakeConfig(NV_ENC_CONFIG config)
{
    config.version = NVENCVersion<NV_ENC_CONFIG>::kWord;
    config.frameIntervalP = kBPicturesInARow + 1;
    config.frameFieldMode = NV_ENC_PARAMS_FRAME_FIELD_MODE_FRAME;
    config.gopLength = kGOPLength;
    config.encodeCodecConfig.h264Config.idrPeriod = kGOPLength;
    config.encodeCodecConfig.h264Config.repeatSPSPPS = 1;
    config.rcParams.rateControlMode = NV_ENC_PARAMS_RC_VBR;
    config.rcParams.averageBitRate = config.rcParams.maxBitRate = kInitialBitRate;
    return config;
}

// Keeps the address of `config`, which must therefore live as long as the parameters are used. The
// maximum size is that of the surface, because a later reconfiguration cannot go beyond the
// maximum given here. With enablePTD the encoder itself chooses the picture types and their order.
NV_ENC_INITIALIZE_PARAMS MakeParameters(NV_ENC_CONFIG* config)
{
    auto parameters = MakeVersioned<NV_ENC_INITIALIZE_PARAMS>();
    parameters.encodeGUID = NV_ENC_CODEC_H264_GUID;
    parameters.encodeWidth = parameters.darWidth = parameters.maxEncodeWidth = kSurfaceWidth;
    parameters.encodeHeight = parameters.darHeight = parameters.maxEncodeHeight = kSurfaceHeight;
    parameters.frameRateNum = kInitialFramesPerSecond;
    parameters.frameRateDen = 1;
    parameters.enablePTD = 1;
    parameters.encodeConfig = config;
    return parameters;
}

/// H.264 has no odd sizes in 4:2:0, so the encoder reads one column or row more. That must not show an older picture.
void RepeatOddEdges(uint8_t* luma, size_t width, size_t height, size_t pitch)
{
    // The column goes first, so that the row copied afterwards includes the new corner. A picture
    // of 5 by 3 gets column 5 in rows 0 to 2, then 6 bytes of row 2 are copied to row 3.
    if (width % 2 != 0) {
        for (size_t y = 0; y < height; ++y)
            luma[y * pitch + width] = luma[y * pitch + width - 1];
    }
    if (height % 2 != 0)
        std::memcpy(luma + height * pitch, luma + (height - 1) * pitch, width + width % 2);
}

} // namespace

Session::~Session()
{
    // Without an encoder no buffer was ever allocated and mDriver is still null, so there is
    // nothing to discard.
    if (mEncoder)
        FreeIOBuffers();
}

Result Session::Initialize()
{
    if (mIsInitialized)
        return kResult_Success;
    if (const Result result = mService.GetCudaContext(&mContext, mDeviceIndex); Failed(result))
        return result;
    mEncoder = mService.OpenEncoder(mContext);
    if (!mEncoder)
        return kResult_SessionNotOpened;
    mDriver = &mService.GetDriver();

    // The order matters: the encoder has to be initialized by Configure before it accepts
    // resources and bitstream buffers. The first failure ends the set-up and leaves mIsInitialized
    // false.
    for (const auto step : {&Session::CheckCodec, &Session::Configure, &Session::AllocateIOBuffers}) {
        if (const Result result = (this->*step)(); Failed(result))
            return result;
    }
    mIsInitialized = true;
    return kResult_Success;
}

Result Session::CheckCodec()
{
    uint32_t count = 0;
    if (mDriver->nvEncGetEncodeGUIDCount(mEncoder.get(), &count) != NV_ENC_SUCCESS)
        return kResult_Failure;
    // The first call only tells how much room the second one needs. An empty list falls through to
    // kResult_NoH264.
    std::vector<GUID> codecs(count);
    if (mDriver->nvEncGetEncodeGUIDs(mEncoder.get(), codecs.data(), count, &count) != NV_ENC_SUCCESS)
        return kResult_NoH264;
    return std::any_of(codecs.begin(), codecs.end(), IsH264) ? kResult_Success : kResult_NoH264;
}

Result Session::Configure()
{
    // The outer structure and the configuration inside it each carry a version word, and the
    // driver checks both.
    auto preset = MakeVersioned<NV_ENC_PRESET_CONFIG>();
    preset.presetCfg = MakeVersioned<NV_ENC_CONFIG>();
    if (mDriver->nvEncGetEncodePresetConfig(mEncoder.get(), NV_ENC_CODEC_H264_GUID, kPreset, &preset) != NV_ENC_SUCCESS)
        return kResult_NoPreset;

    mMinWidth = GetMinimumSide(*mDriver, mEncoder.get(), NV_ENC_CAPS_WIDTH_MIN);
    mMinHeight = GetMinimumSide(*mDriver, mEncoder.get(), NV_ENC_CAPS_HEIGHT_MIN);
    mConfig = MakeConfig(preset.presetCfg);
    // mParameters points at mConfig, which is why both are members and the session cannot be
    // copied.
    mParameters = MakeParameters(&mConfig);
    const NVENCSTATUS status = mDriver->nvEncInitializeEncoder(mEncoder.get(), &mParameters);
    return status == NV_ENC_SUCCESS ? kResult_Success : kResult_EncoderNotInitialized;
}

Result Session::AllocateIOBuffers()
{
    // Room for every buffer at once, so noting a picture in flight need not allocate.
    mUncollected.reserve(kBufferCount);
    const CUDAContextScope scope(mContext.get());
    // One result runs through the loop: after the first failure, or if the context could not be
    // made current, the remaining steps are skipped. What was already allocated stays in its
    // buffer until the session goes.
    Result result = ToResult(scope.GetResult());
    for (t_encodeBuffer& buffer : mBuffers) {
        if (!Failed(result))
            result = AllocateSurface(buffer);
        if (!Failed(result))
            result = AttachToEncoder(buffer);
    }
    return result;
}

Result Session::AllocateSurface(t_encodeBuffer& buffer)
{
    CUdeviceptr surface = 0;
    size_t pitch = 0;
    if (CUDA().cuMemAllocPitch(&surface, &pitch, kSurfaceWidth, kSurfaceRows, kSurfaceElementBytes) != CUDA_SUCCESS)
        return kResult_SurfaceNotAllocated;
    buffer.mSurface =
        OwnInContext(mContext, ToPointer(surface), [](void* memory) { CUDA().cuMemFree(ToDeviceAddress(memory)); });

    void* staging = nullptr;
    // Page-locked host memory with the surface's own pitch, so an upload is a single linear copy
    // with no work per row.
    if (CUDA().cuMemAllocHost(&staging, pitch * kSurfaceRows) != CUDA_SUCCESS)
        return kResult_SurfaceNotAllocated;
    buffer.mStaging = OwnInContext(mContext, staging, CUDA().cuMemFreeHost);
    buffer.mPitch = static_cast<uint32_t>(pitch);
    // Set last, so a buffer that lacks either memory keeps kType_None and FillInputFrame refuses
    // it.
    buffer.mType = NV_ENC_INPUT_RESOURCE_TYPE_CUDADEVICEPTR;
    return kResult_Success;
}

Result Session::AttachToEncoder(t_encodeBuffer& buffer)
{
    auto resource = MakeVersioned<NV_ENC_REGISTER_RESOURCE>();
    resource.resourceType = NV_ENC_INPUT_RESOURCE_TYPE_CUDADEVICEPTR;
    resource.width = kSurfaceWidth;
    resource.height = kSurfaceHeight;
    resource.pitch = buffer.mPitch;
    resource.resourceToRegister = buffer.mSurface.get();
    if (const NVENCSTATUS status = mDriver->nvEncRegisterResource(mEncoder.get(), &resource)) {
        ZV_REPORT_NVENC(kAllocateFunction, "nvEncRegisterResource() Failed!", {"status", status});
        return kResult_SurfaceNotRegistered;
    }
    // Owned at once, so that a failure below still unregisters the surface before its memory is
    // freed.
    buffer.mRegistration = OwnInEncoder(resource.registeredResource, mDriver->nvEncUnregisterResource);

    auto bitstream = MakeVersioned<NV_ENC_CREATE_BITSTREAM_BUFFER>();
    bitstream.size = kBitstreamBufferSize;
    bitstream.memoryHeap = NV_ENC_MEMORY_HEAP_SYSMEM_CACHED;
    if (const NVENCSTATUS status = mDriver->nvEncCreateBitstreamBuffer(mEncoder.get(), &bitstream)) {
        ZV_REPORT_NVENC(kAllocateFunction, "nvEncCreateBitstreamBuffer() Failed!", {"status", status});
        return kResult_BitstreamBufferNotCreated;
    }
    buffer.mBitstream = OwnInEncoder(bitstream.bitstreamBuffer, mDriver->nvEncDestroyBitstreamBuffer);
    return kResult_Success;
}

void Session::FreeIOBuffers()
{
    const CUDAContextScope scope(mContext.get());
    // Has to come before the release, since the encoder may still be using buffers in flight. Each
    // buffer is then moved into a local, whose destructor unmaps the input, unregisters the
    // surface and only then frees the memory. Assignment works from the first member on and would
    // free the surface while it is still registered.
    DiscardPending();
    // An assignment would release the handles in the wrong order.
    for (t_encodeBuffer& buffer : mBuffers)
        const t_encodeBuffer released = std::move(buffer);
}

Result Session::FillInputFrame(t_encodeBuffer& buffer, uint32_t width, uint32_t height, const uint8_t* const* planes,
                               const int32_t* pitches, InputFormat format)
{
    constexpr const char* kFunction = "ZV::Session::FillInputFrame";
    if (buffer.mType != NV_ENC_INPUT_RESOURCE_TYPE_CUDADEVICEPTR) {
        ZV_REPORT_NVENC(kFunction, "Unknown resource type", {"bufferType", buffer.mType});
        return kResult_UnknownResourceType;
    }

    auto* luma = static_cast<uint8_t*>(buffer.mStaging.get());
    // The chroma plane starts below the full surface height, whatever the picture's height. With a
    // pitch of 2048 and 1088 rows that is byte 2,228,224.
    uint8_t* chroma = luma + buffer.mPitch * kSurfaceHeight;
    if (const Result result = Convert(format, width, height, planes, pitches, luma, chroma, buffer.mPitch);
        Failed(result))
        return result;
    RepeatOddEdges(luma, width, height, buffer.mPitch);

    const CUdeviceptr surface = ToDeviceAddress(buffer.mSurface.get());
    // Copies the whole surface, padding included, because the planes sit at fixed offsets. The
    // call returns once the data has been taken, so the staging memory can be reused at once.
    if (const CUresult result = CUDA().cuMemcpyHtoD(surface, luma, buffer.mPitch * kSurfaceRows)) {
        ZV_REPORT_NVENC(kFunction, "cuMemcpyHtoD() Failed!", {"result", result});
        return kResult_UploadFailed;
    }
    return kResult_Success;
}

Result Session::FillInputFrame(t_encodeBuffer& buffer, uint32_t width, uint32_t height, CUdeviceptr source,
                               int sourcePitch)
{
    if (buffer.mType != NV_ENC_INPUT_RESOURCE_TYPE_CUDADEVICEPTR) {
        ZV_REPORT_NVENC("ZV::Session::FillInputFrame", "Unsupported device type", {"bufferType", buffer.mType});
        return kResult_Failure;
    }
    // Bypasses the staging memory. Success means that the kernel was launched, not that it has
    // finished, so the source pixels must stay untouched until the context's default stream has
    // passed it.
    return mService.ConvertRGB32fToNV12(mDeviceIndex, source, ToDeviceAddress(buffer.mSurface.get()), width, height,
                                        sourcePitch, buffer.mPitch);
}

} // namespace ZV
