/*
 * Drives the simulated NVENC encoder through its function table as a client would, and checks the
 * H.264 streams, picture types and statuses that come back. Encode sends pictures through Submit,
 * which uploads, maps and encodes them; CollectUntil locks the outputs in submission order and
 * appends their bytes to mStream. The ring mBuffers and the queue mPending join the two halves: a
 * buffer is reused once its output has been collected. Open has to succeed before pictures are
 * sent, and Close releases what it made in the order the encoder demands.
 */
#include "CodecFixture.h"
#include "FFmpeg.h"

#include <ffnvcodec/nvEncodeAPI.h>

#include <algorithm>
#include <array>
#include <deque>
#include <set>
#include <utility>

namespace {

using FFmpeg::Bytes;
using Simulation::Codec::ContextScope;

constexpr uint32_t kSurfaceWidth = 160;
constexpr uint32_t kSurfaceHeight = 128;
constexpr uint32_t kPitch = 256;
// NV12 has a luma plane and a chroma plane of half the height at the same pitch: 128 + 64 rows of
// 256 bytes make 49152 bytes.
constexpr size_t kSurfaceSize = kPitch * kSurfaceHeight * 3 / 2;
constexpr uint32_t kIDRWithParameterSets = NV_ENC_PIC_FLAG_FORCEIDR | NV_ENC_PIC_FLAG_OUTPUT_SPSPPS;
constexpr uint32_t kBitstreamBufferSize = 1 << 20;

// Zeroes the structure before setting its version word, so fields a caller leaves out reach the
// encoder as zero. ReportsMisuse shows that a picture structure with the header's own
// NV_ENC_PIC_PARAMS_VER is refused, so don't swap the literal words for the header's macros.
template <class T>
T Versioned(uint32_t version)
{
    T structure = {};
    structure.version = version;
    return structure;
}

const FFmpeg::Video& Footage()
{
    static const FFmpeg::Video video = FFmpeg::Decode(FFmpeg::MakeStream(96, 70, 20));
    return video;
}

/// A client with a ring of six buffers. Its steps stop at the first call that fails, and return that status.
class NVENCSimulator : public CodecFixture
{
protected:
    // One slot of the ring. The surface outlives sessions, mResource and mOutput last from Open to
    // Close, and mInput is set from Map until the picture has been collected.
    struct Buffer
    {
        CUdeviceptr mSurface = 0;
        NV_ENC_REGISTERED_PTR mResource = nullptr;
        NV_ENC_INPUT_PTR mInput = nullptr;
        NV_ENC_OUTPUT_PTR mOutput = nullptr;
    };

    void SetUp() override
    {
        CodecFixture::SetUp();
        EXPECT_EQ(NvEncodeAPICreateInstance(&mAPI), NV_ENC_SUCCESS);
        const ContextScope scope(mContext);
        for (Buffer& buffer : mBuffers)
            buffer.mSurface = Allocate(kSurfaceSize);

        // An IDR picture starts every group of fifteen, and every third picture is a P picture
        // with two B pictures before it. The strings of types expected below follow from these two
        // numbers.
        mConfig.gopLength = 15;
        mConfig.frameIntervalP = 3;
        mConfig.frameFieldMode = NV_ENC_PARAMS_FRAME_FIELD_MODE_FRAME;
        mConfig.rcParams.rateControlMode = NV_ENC_PARAMS_RC_VBR;
        mConfig.rcParams.averageBitRate = 2'000'000;
        mParameters.encodeGUID = NV_ENC_CODEC_H264_GUID;
        mParameters.encodeWidth = Footage().mWidth;
        mParameters.encodeHeight = Footage().mHeight;
        // The maximum is the surface size rather than the picture size, which lets Reconfigure
        // grow the pictures to 160 by 128 within the same session.
        mParameters.maxEncodeWidth = kSurfaceWidth;
        mParameters.maxEncodeHeight = kSurfaceHeight;
        mParameters.frameRateNum = 30;
        mParameters.frameRateDen = 1;
        mParameters.enablePTD = 1;
        // The parameters hold a pointer, so later changes to mConfig, even assigning the whole
        // structure, reach the next Open or Reconfigure.
        mParameters.encodeConfig = &mConfig;
    }

    void TearDown() override
    {
        Close();
        CodecFixture::TearDown();
    }

    NVENCSTATUS OpenSession(void*& encoder)
    {
        auto parameters = Versioned<NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS>(0x40010610);
        parameters.deviceType = NV_ENC_DEVICE_TYPE_CUDA;
        parameters.device = mContext;
        parameters.apiVersion = 64;
        return mAPI.nvEncOpenEncodeSessionEx(&parameters, &encoder);
    }

    NVENCSTATUS Register(CUdeviceptr surface, NV_ENC_REGISTERED_PTR& resource)
    {
        auto parameters = Versioned<NV_ENC_REGISTER_RESOURCE>(0x40030600);
        parameters.resourceType = NV_ENC_INPUT_RESOURCE_TYPE_CUDADEVICEPTR;
        parameters.width = kSurfaceWidth;
        parameters.height = kSurfaceHeight;
        parameters.pitch = kPitch;
        parameters.resourceToRegister = reinterpret_cast<void*>(surface);
        const NVENCSTATUS status = mAPI.nvEncRegisterResource(mEncoder, &parameters);
        resource = parameters.registeredResource;
        return status;
    }

    // Success is zero, so each condition catches a failure. Handles go into members as soon as
    // they exist, which lets Close release a session that was opened only halfway.
    NVENCSTATUS Open(uint32_t bitstreamBufferSize = kBitstreamBufferSize)
    {
        if (const NVENCSTATUS status = OpenSession(mEncoder))
            return status;
        if (const NVENCSTATUS status = mAPI.nvEncInitializeEncoder(mEncoder, &mParameters))
            return status;
        for (Buffer& buffer : mBuffers) {
            if (const NVENCSTATUS status = Register(buffer.mSurface, buffer.mResource))
                return status;
            auto output = Versioned<NV_ENC_CREATE_BITSTREAM_BUFFER>(0x40010308);
            output.size = bitstreamBufferSize;
            if (const NVENCSTATUS status = mAPI.nvEncCreateBitstreamBuffer(mEncoder, &output))
                return status;
            buffer.mOutput = output.bitstreamBuffer;
        }
        return NV_ENC_SUCCESS;
    }

    // Ends the stream first because pictures held back keep their inputs in use, then unmaps
    // before unregistering, and destroys the encoder last, once nothing belongs to it. Statuses
    // are ignored, and std::exchange leaves null handles behind, so it also runs after a failed
    // Open or a second time in TearDown.
    void Close()
    {
        EndStream();
        for (Buffer& buffer : mBuffers) {
            mAPI.nvEncUnmapInputResource(mEncoder, std::exchange(buffer.mInput, nullptr));
            mAPI.nvEncUnregisterResource(mEncoder, std::exchange(buffer.mResource, nullptr));
            mAPI.nvEncDestroyBitstreamBuffer(mEncoder, std::exchange(buffer.mOutput, nullptr));
        }
        mAPI.nvEncDestroyEncoder(std::exchange(mEncoder, nullptr));
        mPending.clear();
    }

    NVENCSTATUS Reconfigure(bool atIDRPicture = true)
    {
        auto parameters = Versioned<NV_ENC_RECONFIGURE_PARAMS>(0xc0010720);
        parameters.reInitEncodeParams = mParameters;
        parameters.resetEncoder = parameters.forceIDR = atIDRPicture;
        return mAPI.nvEncReconfigureEncoder(mEncoder, &parameters);
    }

    void Upload(const Buffer& buffer, const FFmpeg::Video& video, size_t index)
    {
        Bytes surface(kSurfaceSize);
        for (int row = 0; row < video.mHeight * 3 / 2; ++row) {
            // Chroma starts below the full height of the surface, not below the picture. With 70
            // luma rows, row 69 stays at 69 but row 70, the first of chroma, goes to 70 - 70 + 128
            // = 128.
            const int surfaceRow = row < video.mHeight ? row : row - video.mHeight + kSurfaceHeight;
            std::copy_n(&video.mFrames[index][row * video.mWidth], video.mWidth, &surface[surfaceRow * kPitch]);
        }
        const ContextScope scope(mContext);
        EXPECT_CUDA(cuMemcpyHtoD(buffer.mSurface, surface.data(), surface.size()));
    }

    NVENCSTATUS Map(Buffer& buffer)
    {
        auto parameters = Versioned<NV_ENC_MAP_INPUT_RESOURCE>(0x40040608);
        parameters.registeredResource = buffer.mResource;
        const NVENCSTATUS status = mAPI.nvEncMapInputResource(mEncoder, &parameters);
        // A failed call keeps the old handle. ReportsMisuse relies on this: it maps a buffer twice
        // and then still uses the first mapping.
        if (status == NV_ENC_SUCCESS)
            buffer.mInput = parameters.mappedResource;
        return status;
    }

    NVENCSTATUS EncodePicture(NV_ENC_INPUT_PTR input, NV_ENC_OUTPUT_PTR output, uint32_t flags = 0, size_t index = 0)
    {
        auto picture = Versioned<NV_ENC_PIC_PARAMS>(0xc0030d10);
        picture.inputWidth = mParameters.encodeWidth;
        picture.inputHeight = mParameters.encodeHeight;
        picture.inputPitch = kPitch;
        picture.encodePicFlags = flags;
        // The encoder hands this number back as outputTimeStamp, which is how CollectUntil knows
        // the picture again after reordering.
        picture.inputTimeStamp = index;
        picture.inputBuffer = input;
        picture.outputBitstream = output;
        picture.bufferFmt = NV_ENC_BUFFER_FORMAT_NV12;
        picture.pictureStruct = NV_ENC_PIC_STRUCT_FRAME;
        return mAPI.nvEncEncodePicture(mEncoder, &picture);
    }

    NVENCSTATUS EndStream() { return EncodePicture(nullptr, nullptr, NV_ENC_PIC_FLAG_EOS); }

    NVENCSTATUS Submit(size_t index, uint32_t flags = 0, const FFmpeg::Video& video = Footage())
    {
        // Leaving at most five buffers pending frees the slot about to be used. Before picture 6,
        // buffers 0 to 5 are pending, so buffer 0 is collected and 6 % 6 picks it again.
        if (const NVENCSTATUS status = CollectUntil(mBuffers.size() - 1))
            return status;
        Buffer& buffer = mBuffers[index % mBuffers.size()];
        Upload(buffer, video, index);
        if (const NVENCSTATUS status = Map(buffer))
            return status;
        // Queued before encoding, since a picture that is held back still occupies its buffer. If
        // encoding is rejected, the entry stays and the test has to clear it.
        mPending.push_back(&buffer);
        return EncodePicture(buffer.mInput, buffer.mOutput, flags, index);
    }

    NVENCSTATUS Lock(const Buffer& buffer, bool wait = true)
    {
        mLocked = Versioned<NV_ENC_LOCK_BITSTREAM>(0x40010608);
        mLocked.outputBitstream = buffer.mOutput;
        mLocked.doNotWait = !wait;
        return mAPI.nvEncLockBitstream(mEncoder, &mLocked);
    }

    NVENCSTATUS CollectUntil(size_t left)
    {
        // The front is popped after a full round, so a buffer whose lock, unlock or unmap fails
        // remains in the queue.
        for (; mPending.size() > left; mPending.pop_front()) {
            Buffer& buffer = *mPending.front();
            if (const NVENCSTATUS status = Lock(buffer))
                return status;
            const auto* bytes = static_cast<const uint8_t*>(mLocked.bitstreamBufferPtr);
            // The bytes have to be copied before the unlock, which ends the client's right to read
            // them.
            mStream.insert(mStream.end(), bytes, bytes + mLocked.bitstreamSizeInBytes);
            mTypes.at(mLocked.outputTimeStamp) = "PBiI"[mLocked.pictureType];
            if (const NVENCSTATUS status = mAPI.nvEncUnlockBitstream(mEncoder, buffer.mOutput))
                return status;
            if (const NVENCSTATUS status = mAPI.nvEncUnmapInputResource(mEncoder, std::exchange(buffer.mInput, {})))
                return status;
        }
        return NV_ENC_SUCCESS;
    }

    /// Encodes a whole stream into mStream. Picture `forced` is made an IDR picture.
    NVENCSTATUS Encode(const FFmpeg::Video& video, size_t forced = 0, bool collectEagerly = false)
    {
        mStream.clear();
        mHeldBack.clear();
        mTypes.assign(video.mFrames.size(), '?');
        for (size_t index = 0; index < video.mFrames.size(); ++index) {
            NVENCSTATUS status = Submit(index, index == forced ? kIDRWithParameterSets : 0, video);
            // Noted before any eager collection, which would overwrite the status of the
            // submission.
            mHeldBack += status == NV_ENC_ERR_NEED_MORE_INPUT ? 'h' : '.';
            if (status == NV_ENC_SUCCESS && collectEagerly)
                status = CollectUntil(0);
            if (status != NV_ENC_SUCCESS && status != NV_ENC_ERR_NEED_MORE_INPUT)
                return status;
        }
        // The end of the stream makes the encoder finish the pictures it holds back, after which
        // every pending buffer can be locked without blocking.
        const NVENCSTATUS status = EndStream();
        return status == NV_ENC_SUCCESS ? CollectUntil(0) : status;
    }

    void ExpectStreamShows(const FFmpeg::Video& video) const
    {
        const FFmpeg::Video decoded = FFmpeg::Decode(mStream);
        // A failed assertion leaves just this method, not the test that called it. The size and
        // count checks also keep the loop within both lists of pictures.
        ASSERT_EQ(decoded.mWidth, video.mWidth);
        ASSERT_EQ(decoded.mFrames.size(), video.mFrames.size());
        for (size_t index = 0; index < video.mFrames.size(); ++index)
            EXPECT_GT(FFmpeg::PSNR(decoded.mFrames[index], video.mFrames[index]), 40) << index;
    }

    int CountSequenceParameterSets() const
    {
        int count = 0;
        // Looks for the start code 0, 0, 1 followed by a NAL unit whose low five bits are 7, the
        // type of a sequence parameter set. Starting at 3 keeps the look back in range, and a
        // stream shorter than four bytes counts none.
        for (size_t at = 3; at < mStream.size(); ++at)
            count += mStream[at - 3] == 0 && mStream[at - 2] == 0 && mStream[at - 1] == 1 && (mStream[at] & 0x1f) == 7;
        return count;
    }

    NV_ENCODE_API_FUNCTION_LIST mAPI = Versioned<NV_ENCODE_API_FUNCTION_LIST>(0x400209f8);
    NV_ENC_CONFIG mConfig = Versioned<NV_ENC_CONFIG>(0xc0050e00);
    NV_ENC_INITIALIZE_PARAMS mParameters = Versioned<NV_ENC_INITIALIZE_PARAMS>(0xc0050710);
    void* mEncoder = nullptr;
    std::array<Buffer, 6> mBuffers;
    // Buffers submitted but not yet collected, oldest first. The pointers stay valid because the
    // array never moves its elements.
    std::deque<Buffer*> mPending;
    NV_ENC_LOCK_BITSTREAM mLocked = {};

    Bytes mStream;

    /// A letter for each picture, in display order.
    std::string mTypes = std::string(Footage().mFrames.size(), '?');
    std::string mHeldBack;
};

TEST_F(NVENCSimulator, HoldsBPicturesBackAndHonoursForcedIDRPictures)
{
    mConfig.encodeCodecConfig.h264Config.repeatSPSPPS = 1;
    ASSERT_EQ(Open(), NV_ENC_SUCCESS);
    ASSERT_EQ(Encode(Footage()), NV_ENC_SUCCESS);
    // Picture 15 opens a new group, so 14 becomes a P picture after a single B picture. Picture 19
    // has no successor to refer to and ends as a P picture too.
    EXPECT_EQ(mTypes, "IBBPBBPBBPBBPBPIBBPP");
    // Picture 19 is marked as held back although its type is P: that was settled by the end of the
    // stream, after its submission had returned.
    EXPECT_EQ(mHeldBack, ".hh.hh.hh.hh.h..hh.h");
    EXPECT_EQ(CountSequenceParameterSets(), 2);
    ExpectStreamShows(Footage());

    Close();
    ASSERT_EQ(Open(), NV_ENC_SUCCESS);
    ASSERT_EQ(Encode(Footage(), 6), NV_ENC_SUCCESS);
    // Forcing picture 6 turns 5 into a P picture and restarts the count of fifteen. The next IDR
    // picture would be 21, beyond the twenty pictures.
    EXPECT_EQ(mTypes, "IBBPBPIBBPBBPBBPBBPP");
    ExpectStreamShows(Footage());
}

TEST_F(NVENCSimulator, WritesParameterSetsOnlyAtTheStartAndWhenAsked)
{
    ASSERT_EQ(Open(), NV_ENC_SUCCESS);
    // SIZE_MAX matches no index, so no picture is forced and the parameter sets come from the
    // encoder's own choice.
    ASSERT_EQ(Encode(Footage(), SIZE_MAX), NV_ENC_SUCCESS);
    EXPECT_EQ(CountSequenceParameterSets(), 1);
    ASSERT_EQ(Encode(Footage(), SIZE_MAX), NV_ENC_SUCCESS);
    EXPECT_EQ(CountSequenceParameterSets(), 0);
    ASSERT_EQ(Encode(Footage()), NV_ENC_SUCCESS);
    EXPECT_EQ(CountSequenceParameterSets(), 1);
}

TEST_F(NVENCSimulator, EveryPictureCanBeCollectedOnceASubmissionSucceeds)
{
    ASSERT_EQ(Open(), NV_ENC_SUCCESS);
    ASSERT_EQ(Encode(Footage(), 0, true), NV_ENC_SUCCESS);
    EXPECT_EQ(mTypes, "IBBPBBPBBPBBPBPIBBPP");
    ExpectStreamShows(Footage());
}

TEST_F(NVENCSimulator, GoesOnWithTheGroupOfPicturesAfterTheEndOfAStream)
{
    ASSERT_EQ(Open(), NV_ENC_SUCCESS);
    ASSERT_EQ(Encode(Footage()), NV_ENC_SUCCESS);
    Bytes both = mStream;
    for (const bool collectEagerly : {false, true}) {
        ASSERT_EQ(Encode(Footage(), SIZE_MAX, collectEagerly), NV_ENC_SUCCESS);
        // The count runs on across streams of twenty. IDR pictures fall on 0, 15, 30 and 45, which
        // are positions 10 of the second stream and 5 of the third.
        EXPECT_EQ(mTypes, collectEagerly ? "BBPBPIBBPBBPBBPBBPBP" : "BBPBBPBBPPIBBPBBPBBP");
        both.insert(both.end(), mStream.begin(), mStream.end());
    }
    // The later streams begin with B pictures that need the stream before them, so the three are
    // joined and decoded as one.
    FFmpeg::Video thrice = Footage();
    for (int round = 0; round < 2; ++round)
        thrice.mFrames.insert(thrice.mFrames.end(), Footage().mFrames.begin(), Footage().mFrames.end());
    mStream = both;
    ExpectStreamShows(thrice);
}

TEST_F(NVENCSimulator, ABitstreamThatOutgrowsItsBufferCannotBeLocked)
{
    ASSERT_EQ(Open(16), NV_ENC_SUCCESS);
    ASSERT_EQ(Submit(0), NV_ENC_SUCCESS);
    // Encoding into the buffer of 16 bytes succeeds; the overflow shows at the lock. CollectUntil
    // would stop here, so the test unmaps the input itself.
    EXPECT_EQ(Lock(mBuffers[0]), NV_ENC_ERR_NOT_ENOUGH_BUFFER);
    EXPECT_EQ(mAPI.nvEncUnmapInputResource(mEncoder, std::exchange(mBuffers[0].mInput, {})), NV_ENC_SUCCESS);
    mPending.clear();
}

TEST_F(NVENCSimulator, ReconfiguresSizeAndBitRate)
{
    ASSERT_EQ(Open(), NV_ENC_SUCCESS);
    ASSERT_EQ(Encode(Footage()), NV_ENC_SUCCESS);
    const size_t generous = mStream.size();
    mConfig.rcParams.averageBitRate = 30'000;
    ASSERT_EQ(Reconfigure(), NV_ENC_SUCCESS);
    ASSERT_EQ(Encode(Footage()), NV_ENC_SUCCESS);
    EXPECT_LT(mStream.size(), generous / 4);

    const FFmpeg::Video larger = FFmpeg::Decode(FFmpeg::MakeStream(kSurfaceWidth, kSurfaceHeight, 8));
    mParameters.encodeWidth = kSurfaceWidth;
    mParameters.encodeHeight = kSurfaceHeight;
    mParameters.frameRateNum = mParameters.frameRateDen = 0;
    mConfig.rcParams.averageBitRate = 50'000'000;
    // EncodePicture already sends the new size from mParameters while the encoder still has the
    // old one. Submit has mapped and queued the buffer by then, so both steps are undone by hand.
    EXPECT_TRUE(Rejected(Submit(0, 0, larger), "not the configured one"));
    mPending.clear();
    mAPI.nvEncUnmapInputResource(mEncoder, mBuffers[0].mInput);
    ASSERT_EQ(Reconfigure(), NV_ENC_SUCCESS);
    ASSERT_EQ(Encode(larger), NV_ENC_SUCCESS);
    ExpectStreamShows(larger);

    // Rejected even though no parameter has changed since the last accepted call.
    EXPECT_TRUE(Rejected(Reconfigure(false), "only at an IDR picture"));
    mConfig.gopLength = 16;
    EXPECT_TRUE(Rejected(Reconfigure(), "cannot be changed"));
    // The width becomes 162, over the maximum of 160. The changed gopLength is still in place, so
    // this also shows that the size is complained of first.
    mParameters.encodeWidth += 2;
    EXPECT_TRUE(Rejected(Reconfigure(), "maximum"));
}

TEST_F(NVENCSimulator, ReportsMisuse)
{
    ASSERT_EQ(Open(), NV_ENC_SUCCESS);
    EXPECT_TRUE(Rejected(Lock(mBuffers[0]), "block for ever"));
    ASSERT_EQ(Submit(0), NV_ENC_SUCCESS);
    ASSERT_EQ(Submit(1), NV_ENC_ERR_NEED_MORE_INPUT);
    // Picture 1 is a B picture waiting for its reference, so its input, output and registration
    // are all in use, and each attempt to touch them is refused.
    Buffer& held = mBuffers[1];
    Buffer& spare = mBuffers[2];
    EXPECT_EQ(Lock(held, false), NV_ENC_ERR_LOCK_BUSY);
    EXPECT_TRUE(Rejected(Lock(held), "block for ever"));
    EXPECT_TRUE(Rejected(Reconfigure(), "held back"));
    EXPECT_TRUE(Rejected(Map(held), "mapped already"));
    EXPECT_TRUE(Rejected(mAPI.nvEncUnmapInputResource(mEncoder, held.mInput), "still being encoded"));
    EXPECT_TRUE(Rejected(mAPI.nvEncUnregisterResource(mEncoder, held.mResource), "still mapped"));
    EXPECT_TRUE(Rejected(mAPI.nvEncDestroyBitstreamBuffer(mEncoder, held.mOutput), "still being written"));
    EXPECT_TRUE(Rejected(mAPI.nvEncUnlockBitstream(mEncoder, held.mOutput), "not locked"));
    EXPECT_TRUE(Rejected(mAPI.nvEncDestroyEncoder(mEncoder), "still has"));

    ASSERT_EQ(Map(spare), NV_ENC_SUCCESS);
    EXPECT_TRUE(Rejected(EncodePicture(spare.mInput, held.mOutput), "not collected"));
    // The registered handle is not the mapped one that encoding takes.
    EXPECT_TRUE(Rejected(EncodePicture(spare.mResource, spare.mOutput), "not alive"));
    NV_ENC_REGISTERED_PTR resource = nullptr;
    // Starting one row into the surface makes the registration run 256 bytes past the end of the
    // allocation.
    EXPECT_TRUE(Rejected(Register(spare.mSurface + kPitch, resource), "within an allocation"));
    auto modern = Versioned<NV_ENC_PIC_PARAMS>(NV_ENC_PIC_PARAMS_VER);
    EXPECT_TRUE(Rejected(mAPI.nvEncEncodePicture(mEncoder, &modern), "version word"));

    // Buffer 0 has not been collected, so its surface must stay untouched. The change is noticed
    // at the lock.
    Upload(mBuffers[0], Footage(), 5);
    EXPECT_TRUE(Rejected(Lock(mBuffers[0]), "was written"));
}

TEST_F(NVENCSimulator, HasSettableLimitsAndCapabilities)
{
    void* other = nullptr;
    ASSERT_EQ(OpenSession(other), NV_ENC_SUCCESS);
    Simulation::Set("NVENC_MAX_SESSIONS", 1);
    EXPECT_EQ(OpenSession(mEncoder), NV_ENC_ERR_OUT_OF_MEMORY);
    // Closing the first session frees the one place that the limit allows.
    EXPECT_EQ(mAPI.nvEncDestroyEncoder(other), NV_ENC_SUCCESS);
    ASSERT_EQ(OpenSession(mEncoder), NV_ENC_SUCCESS);

    auto query = Versioned<NV_ENC_CAPS_PARAM>(0x40010100);
    query.capsToQuery = NV_ENC_CAPS_NUM_MAX_BFRAMES;
    int value = 0;
    Simulation::Set("NVENC_MAX_BFRAMES", -1);
    EXPECT_EQ(mAPI.nvEncGetEncodeCaps(mEncoder, NV_ENC_CODEC_H264_GUID, &query, &value), NV_ENC_ERR_UNSUPPORTED_PARAM);
    Simulation::Set("NVENC_MAX_BFRAMES", 1);
    EXPECT_EQ(mAPI.nvEncGetEncodeCaps(mEncoder, NV_ENC_CODEC_H264_GUID, &query, &value), NV_ENC_SUCCESS);
    EXPECT_EQ(value, 1);
    // A frameIntervalP of 3 asks for two B pictures in a row, one more than the limit. The preset
    // below passes under the same limit.
    EXPECT_EQ(mAPI.nvEncInitializeEncoder(mEncoder, &mParameters), NV_ENC_ERR_INVALID_PARAM);

    auto preset = Versioned<NV_ENC_PRESET_CONFIG>(0xc0041408);
    preset.presetCfg.version = mConfig.version;
    ASSERT_EQ(mAPI.nvEncGetEncodePresetConfig(mEncoder, NV_ENC_CODEC_H264_GUID, NV_ENC_PRESET_P4_GUID, &preset), 0);
    mConfig = preset.presetCfg;
    EXPECT_EQ(mAPI.nvEncInitializeEncoder(mEncoder, &mParameters), NV_ENC_SUCCESS);
}

TEST_F(NVENCSimulator, AnyCallCanFailWithoutALeakOrBlame)
{
    FFmpeg::Video video = Footage();
    video.mFrames.resize(3);
    for (const auto failure : {Simulation::Failure::kOnce, Simulation::Failure::kFromThenOn}) {
        std::set<std::string> failed;
        // Fails the first call, then the second and so on, until a run ends before its turn comes.
        // Close runs after every attempt, since a failure can strike at any stage.
        for (int nth = 1; !failed.contains(""); ++nth) {
            Simulation::FailCall(nth, failure);
            if (Open() == NV_ENC_SUCCESS && Reconfigure() == NV_ENC_SUCCESS)
                Encode(video);
            Close();
            failed.insert(Simulation::StopFailing());
        }
        // The thirteen entry points that the client calls, and the run in which none failed.
        EXPECT_EQ(failed.size(), 14) << testing::PrintToString(failed);
    }
}

} // namespace
