/*
 * Carries a picture through one encode session: a registered surface is mapped to an input,
 * EncodePicture submits that input together with a bitstream buffer, and LockBitstream hands out
 * the bytes until UnlockBitstream clears the buffer for the next picture. The input and the buffer
 * share one Result, whose mSettled flag decides whether either may be reused or released. Surfaces
 * are read back through CUDA and hashed at submission, and again at the first lock, to notice
 * writes in between. Initialize must come before registering resources, creating buffers or
 * encoding, since these need the engine. Require and FailUnless guard each step, and the code
 * after them relies on their conditions.
 */
#include "Session.h"

#include <string_view>
#include <utility>

namespace Simulation::NVENC {
namespace {

constexpr uint32_t kPitchAlignment = 4;

// A null result means that nothing was submitted, or that the buffer was unlocked since, so it
// counts as not in flight.
bool IsInFlight(const std::shared_ptr<Result>& result)
{
    return result && !result->mSettled;
}

// Hashes are compared only with others from the same run, so it does not matter that std::hash
// differs between libraries. The whole vector counts, including the padding between the width and
// the pitch.
size_t Hash(const std::vector<uint8_t>& bytes)
{
    return std::hash<std::string_view>()({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

} // namespace

Session::Session(CUcontext context) : mContext(context)
{
    // cuCtxGetDevice answers for the current context, so the client's context has to be current
    // first.
    const ContextScope scope(context);
    FailUnless(scope.IsCurrent() && cuCtxGetDevice(&mDevice) == CUDA_SUCCESS, NV_ENC_ERR_INVALID_DEVICE);
}

void Session::CheckInitialized() const
{
    FailUnless(mEngine.has_value(), NV_ENC_ERR_ENCODER_NOT_INITIALIZED);
}

// The reference is good only until Reconfigure, which replaces the engine in place.
Engine& Session::GetEngine()
{
    CheckInitialized();
    return *mEngine;
}

void Session::Initialize(const NV_ENC_INITIALIZE_PARAMS& parameters)
{
    // The configuration is built before the engine is placed, so parameters that it rejects leave
    // the session uninitialised and free to try again.
    Require(!mEngine, NV_ENC_ERR_INVALID_CALL, "the encoder is initialised already");
    mEngine.emplace(Configuration(parameters));
}

// All checks come before the old engine is touched, so a refused change leaves the session
// encoding as before.
void Session::Reconfigure(const NV_ENC_RECONFIGURE_PARAMS& parameters)
{
    Engine& engine = GetEngine();
    const Configuration configuration(parameters.reInitEncodeParams);
    configuration.CheckChangeFrom(engine.GetConfiguration());
    Require(!parameters.resetEncoder || !engine.IsHoldingBack(), NV_ENC_ERR_INVALID_CALL,
            "the reset would lose the pictures that are held back");
    Require(parameters.resetEncoder || parameters.forceIDR, NV_ENC_ERR_UNIMPLEMENTED,
            "the simulator changes its set-up only at an IDR picture, which the reconfiguration does not ask for");
    // Finish has to run while the old engine still exists, since emplace destroys it. Results
    // already handed out live on through the shared pointers in inputs and outputs.
    engine.Finish();
    mEngine.emplace(configuration);
}

// Compares the NV12 size with what is left of the allocation behind the address. With a pitch of
// 2048 and a height of 1080, luma takes 2211840 bytes and chroma half of that, so 3317760 bytes
// must remain. The product is widened to 64 bits first, as 32 bits could overflow.
bool Session::IsAllocated(const Resource& resource) const
{
    const ContextScope scope(mContext);
    CUdeviceptr base = 0;
    size_t size = 0;
    return scope.IsCurrent() && cuMemGetAddressRange(&base, &size, resource.mAddress) == CUDA_SUCCESS &&
           uint64_t{resource.mPitch} * resource.mHeight / 2 * 3 <= size - (resource.mAddress - base);
}

bool Session::IsMapped(const Resource& resource) const
{
    // Compares the identity of the record, not the address, so two registrations of one surface
    // are mapped independently.
    return mInputs.CountOwed([&](const Input& input) { return input.mResource.get() == &resource; }) > 0;
}

void Session::RegisterResource(NV_ENC_REGISTER_RESOURCE& parameters)
{
    CheckInitialized();
    // Version 4.0 has no field for the format, which is NV12.
    FailUnless(parameters.resourceType == NV_ENC_INPUT_RESOURCE_TYPE_CUDADEVICEPTR &&
                   parameters.bufferFormat <= NV_ENC_BUFFER_FORMAT_NV12,
               NV_ENC_ERR_UNSUPPORTED_PARAM);
    const Resource resource = {reinterpret_cast<CUdeviceptr>(parameters.resourceToRegister), parameters.width,
                               parameters.height, parameters.pitch};
    // An even height is needed because the chroma plane has half as many rows as luma. These
    // checks also come before IsAllocated, whose size calculation halves the luma size.
    Require(resource.mWidth > 0 && resource.mHeight > 0 && resource.mHeight % 2 == 0 &&
                resource.mPitch >= resource.mWidth && resource.mPitch % kPitchAlignment == 0,
            NV_ENC_ERR_INVALID_PARAM, "the size or pitch is not that of an NV12 surface");
    Require(IsAllocated(resource), NV_ENC_ERR_RESOURCE_REGISTER_FAILED, "the surface is not within an allocation");
    parameters.registeredResource = mResources.Add(std::make_shared<Resource>(resource));
}

void Session::UnregisterResource(NV_ENC_REGISTERED_PTR resource)
{
    // The shared pointer keeps the record usable for the allocation check after Remove has dropped
    // it from the table. By then the handle is gone, even if that check fails the call.
    const std::shared_ptr<Resource> object = mResources.Find(resource);
    Require(!IsMapped(*object), NV_ENC_ERR_INVALID_CALL, "the resource is still mapped");
    mResources.Remove(resource);
    Require(IsAllocated(*object), NV_ENC_ERR_INVALID_CALL, "the surface was freed while it was registered");
}

void Session::MapInput(NV_ENC_MAP_INPUT_RESOURCE& parameters)
{
    std::shared_ptr<Resource> resource = mResources.Find(parameters.registeredResource);
    Require(!IsMapped(*resource), NV_ENC_ERR_MAP_FAILED, "the resource is mapped already");
    // The input starts without a result, so it can be unmapped again without ever being encoded.
    parameters.mappedResource = mInputs.Add(std::make_shared<Input>(Input{std::move(resource), nullptr}));
    parameters.mappedBufferFmt = NV_ENC_BUFFER_FORMAT_NV12;
}

void Session::UnmapInput(NV_ENC_INPUT_PTR input)
{
    // The input is free once its result is settled, which the first lock of the matching bitstream
    // buffer brings about.
    Require(!IsInFlight(mInputs.Find(input)->mResult), NV_ENC_ERR_INVALID_CALL, "the input is still being encoded");
    mInputs.Remove(input);
}

void Session::CreateBitstreamBuffer(NV_ENC_CREATE_BITSTREAM_BUFFER& parameters)
{
    CheckInitialized();
    auto output = std::make_shared<Output>();
    output->mCapacity = parameters.size;
    parameters.bitstreamBuffer = mOutputs.Add(std::move(output));
}

void Session::DestroyBitstreamBuffer(NV_ENC_OUTPUT_PTR output)
{
    const std::shared_ptr<Output> object = mOutputs.Find(output);
    // A locked buffer must stay, because the client holds a pointer into the result that it owns.
    Require(!object->mLocked, NV_ENC_ERR_INVALID_CALL, "the bitstream buffer is locked");
    Require(!IsInFlight(object->mResult), NV_ENC_ERR_INVALID_CALL, "the bitstream buffer is still being written");
    mOutputs.Remove(output);
}

// The copies are in the default stream, so they wait for the work that the interface promises to wait for.
const std::vector<uint8_t>& Session::ReadSamples(const Resource& resource)
{
    // Rows are counted by the engine's height, but chroma is found by the surface's. With a pitch
    // of 2048, an engine height of 1080 and a surface height of 1088, 2211840 bytes of luma are
    // read, chroma starts at offset 2228224, and its 1105920 bytes are packed directly behind the
    // luma in mSamples.
    const size_t lumaSize = size_t{resource.mPitch} * GetEngine().GetHeight();
    const CUdeviceptr chroma = resource.mAddress + size_t{resource.mPitch} * resource.mHeight;
    mSamples.resize(lumaSize + lumaSize / 2);

    const ContextScope scope(mContext);
    FailUnless(scope.IsCurrent() && cuMemcpyDtoH(mSamples.data(), resource.mAddress, lumaSize) == CUDA_SUCCESS &&
                   cuMemcpyDtoH(&mSamples[lumaSize], chroma, lumaSize / 2) == CUDA_SUCCESS,
               NV_ENC_ERR_INVALID_DEVICE);
    return mSamples;
}

void Session::CheckPicture(const NV_ENC_PIC_PARAMS& parameters, const Resource& resource)
{
    const NV_ENC_INITIALIZE_PARAMS& stream = GetEngine().GetConfiguration().mParameters;
    Require(parameters.inputWidth == stream.encodeWidth && parameters.inputHeight == stream.encodeHeight,
            NV_ENC_ERR_INVALID_PARAM, "the picture's size is not the configured one");
    // Keeps the picture within the registered surface, which may be larger than the picture.
    Require(parameters.inputWidth <= resource.mWidth && parameters.inputHeight <= resource.mHeight,
            NV_ENC_ERR_INVALID_PARAM, "the picture is larger than its surface");
    // The width stands in for a pitch that the client does not know.
    Require(parameters.inputPitch == resource.mPitch || parameters.inputPitch == parameters.inputWidth,
            NV_ENC_ERR_INVALID_PARAM, "the pitch is not the registered one");
    Require(parameters.bufferFmt == NV_ENC_BUFFER_FORMAT_NV12, NV_ENC_ERR_INVALID_PARAM, "the format is not NV12");
    Require(parameters.pictureStruct == NV_ENC_PIC_STRUCT_FRAME, NV_ENC_ERR_INVALID_PARAM,
            "the encoder is set up for frames, and the picture is not one");
}

NVENCSTATUS Session::EncodePicture(const NV_ENC_PIC_PARAMS& parameters)
{
    Engine& engine = GetEngine();
    // The end of the stream needs no input or output, so it is handled before any handle is looked
    // up.
    if (parameters.encodePicFlags & NV_ENC_PIC_FLAG_EOS) {
        Require(!parameters.inputBuffer, NV_ENC_ERR_INVALID_PARAM, "the end of the stream carries a picture");
        engine.Flush();
        return NV_ENC_SUCCESS;
    }

    const std::shared_ptr<Input> input = mInputs.Find(parameters.inputBuffer);
    const std::shared_ptr<Output> output = mOutputs.Find(parameters.outputBitstream);
    CheckPicture(parameters, *input->mResource);
    // All refusals come before Submit, so a rejected picture changes neither the engine nor the
    // two buffers.
    Require(!IsInFlight(input->mResult), NV_ENC_ERR_ENCODER_BUSY, "the input is still being encoded");
    Require(!output->mLocked, NV_ENC_ERR_INVALID_CALL, "the bitstream buffer is locked");
    Require(!IsInFlight(output->mResult), NV_ENC_ERR_ENCODER_BUSY,
            "the bitstream buffer holds a picture that was not collected");

    // The reference points to mSamples, so Submit and the hash must both be done with it before
    // the next ReadSamples overwrites it.
    const std::vector<uint8_t>& samples = ReadSamples(*input->mResource);
    input->mResult = engine.Submit(parameters, samples, static_cast<int>(input->mResource->mPitch));
    *output = {output->mCapacity, input->mResult, false, input->mResource, Hash(samples)};
    // Needing more input is no failure here: the picture was accepted, and its buffer stays tied
    // to the result until it can be collected.
    return input->mResult->mHeldBack ? NV_ENC_ERR_NEED_MORE_INPUT : NV_ENC_SUCCESS;
}

void Session::LockBitstream(NV_ENC_LOCK_BITSTREAM& parameters)
{
    const std::shared_ptr<Output> output = mOutputs.Find(parameters.outputBitstream);
    Require(!output->mLocked, NV_ENC_ERR_INVALID_CALL, "the bitstream buffer is locked already");
    Require(output->mResult != nullptr, NV_ENC_ERR_INVALID_CALL,
            "the lock would block for ever: no picture was submitted with this buffer since it was last collected");
    Result& result = *output->mResult;
    // A held-back picture is merely busy to a client that does not wait. To one that does, it is
    // an error, since no other call could end the wait while this one blocks.
    FailUnless(!result.mHeldBack || !parameters.doNotWait, NV_ENC_ERR_LOCK_BUSY);
    Require(!result.mHeldBack, NV_ENC_ERR_INVALID_CALL,
            "the lock would block for ever: the picture is held back until more input or the end of the stream");
    // The flag is set before the comparison, so the surface is checked once at most. A lock
    // repeated after a failure skips it, because by then the client may unmap the input and fill
    // the surface anew.
    if (!std::exchange(result.mSettled, true)) {
        Require(Hash(ReadSamples(*output->mResource)) == output->mSamplesHash, NV_ENC_ERR_INVALID_CALL,
                "the input surface was written while it was being encoded");
    }

    GetEngine().Complete(result);
    // A picture whose index equals the number given as NVENC_OVERSIZED_PICTURE fails as if it were
    // too large, whatever its size.
    FailUnless(result.mBitstream.size() <= output->mCapacity &&
                   result.mFrameIndex != GetNumber("NVENC_OVERSIZED_PICTURE", -1),
               NV_ENC_ERR_NOT_ENOUGH_BUFFER);
    // Set only after the last check, so a failed lock leaves the buffer unlocked and its result in
    // place for another attempt.
    output->mLocked = true;
    // Points into the result's own vector, which the output keeps alive until UnlockBitstream
    // empties it.
    parameters.bitstreamBufferPtr = result.mBitstream.data();
    parameters.bitstreamSizeInBytes = result.mBitstream.size();
    parameters.frameIdx = result.mFrameIndex;
    parameters.outputTimeStamp = result.mTimestamp;
    parameters.outputDuration = result.mDuration;
    parameters.pictureType = result.mType;
    parameters.pictureStruct = NV_ENC_PIC_STRUCT_FRAME;
}

void Session::UnlockBitstream(NV_ENC_OUTPUT_PTR output)
{
    const std::shared_ptr<Output> object = mOutputs.Find(output);
    // A locked buffer has a result, since LockBitstream demands one first, so it can be
    // dereferenced below. Clearing the buffer keeps its capacity but makes the next lock wait for
    // a new submission.
    Require(object->mLocked, NV_ENC_ERR_INVALID_CALL, "the bitstream buffer is not locked");
    // The bytes are freed, so that a sanitizer sees a read after the unlock.
    object->mResult->mBitstream = std::vector<uint8_t>();
    *object = {object->mCapacity, nullptr, false, nullptr, 0};
}

void Session::CheckReadyToDestroy() const
{
    Require(!mInputs.AnyOwed() && !mResources.AnyOwed() && !mOutputs.AnyOwed(), NV_ENC_ERR_INVALID_CALL,
            "the session still has inputs, resources or bitstream buffers");
}

void Session::NotePlannedFailure()
{
    // Without an engine no picture can have been submitted, so there is nothing to settle.
    if (mEngine)
        mEngine->Settle();
}

} // namespace Simulation::NVENC
