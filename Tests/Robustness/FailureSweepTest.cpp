// The workflows that are run on a failing driver. Other tests show that their undisturbed results are right.

#include "FailureSweep.h"

#include "EncodeFixture.h"
#include "FrameFixture.h"
#include "GOPRecord.h"
#include "PluginHost.h"
#include "RedFrame.h"

namespace ZV::Testing {
namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 8;
constexpr int kRowBytes = kWidth * sizeof(Pixel);

/// The bytes of a frame that was called a success, read behind the back of the planned failure.
Bytes Peek(const VideoFrameRef& frame)
{
    const Simulation::InternalCalls unplanned;
    return ReadDecodedFrame(frame);
}

Outcome PeekWhenDone(const VideoFrameRef& frame)
{
    const EventPtr done = Completion(frame)->GetDevice()->GetCommandQueue()->EnqueueMarker();
    done->Wait();
    return done->HasFailed() ? Outcome() : Peek(frame);
}

/// A device that start-up offers has to work.
Outcome StartUp(const DevicePtr&, int input)
{
    Initialize(true, true, false, false, nullptr, nullptr);
    Outcome outcome;
    if (const DevicePtr device = GetDevice(0); device && device->HasContext()) {
        const ExclusiveAccess access(*device);
        VideoFrameRef frame;
        const auto fill = input == 0 ? FillWithOpaqueWhite : FillWithOpaqueBlack;
        if (!Failed(CreateGPUVideoFrame(frame, device, kFloat, kWidth, kHeight)) &&
            !Failed(fill(device, BufferOf(frame), kRowBytes, kFloat, 0, 0, kWidth, kHeight)))
            outcome = PeekWhenDone(frame);
    }
    Terminate();
    return outcome;
}

/// Shrinks one buffer of the frame size into the other, at the quality that filters what would alias.
Result Shrink(const DevicePtr& device, const VideoFrameRef& from, const VideoFrameRef& to, float scaleX, float scaleY)
{
    return Scale(device, BufferOf(from), kRowBytes, kWidth, kHeight, BufferOf(to), kRowBytes, kWidth, kHeight, kFloat,
                 scaleX, scaleY, kHigh, /*compositeOver*/ false);
}

/// Each step works on what the one before has made, so that the result shows every step's work.
Outcome Frames(const DevicePtr& device, int input)
{
    // These outlive the run: a device that can no longer be waited for may still be reading them in place.
    static const VideoFrameRef pictures[] = {HostNoise(k8Bit, kWidth, kHeight, {}, 1),
                                             HostNoise(k8Bit, kWidth, kHeight, {}, 2)};
    const ExclusiveAccess access(*device);
    const VideoFrameRef lower = UploadFrameImmediate(device, pictures[input], kFloat, kHigh);
    const VideoFrameRef upper = UploadFrameImmediate(device, pictures[1 - input], kFloat, kHigh);
    // The single-channel blur takes the floats of a row as the values of a matte.
    constexpr int kValuesPerRow = kRowBytes / sizeof(float);
    if (!lower || !upper ||
        Failed(GaussianBlur(device, BufferOf(upper), kRowBytes, kWidth, kHeight, BufferOf(upper), kRowBytes, kWidth,
                            kHeight, kFloat, 1.5f, 1.5f, true, QX_BlurDirection_Horizontal, true)) ||
        Failed(Deinterlace(device, BufferOf(upper), kRowBytes, kFloat, kWidth, kHeight, QX_DeinterlaceField_Lower)) ||
        Failed(SingleChannelBlur(device, BufferOf(upper), kRowBytes, kFloat, kValuesPerRow, kHeight, 2.0f, 1.0f,
                                 /*holdEdge*/ true)) ||
        Failed(Composite(upper, lower, lower, 0.5f, QX_BlendMode_Normal)) ||
        Failed(Shrink(device, lower, upper, 0.5f, 1.0f)) || Failed(Shrink(device, upper, lower, 1.0f, 0.5f)))
        return {};
    const CRect half{0, 0, kWidth / 2, kHeight / 2};
    const Bytes bytes = Collect(ReadBackFrame(lower, k8Bit, half, {}, kFieldType_Progressive, kHigh, false));
    return bytes.empty() ? Outcome() : bytes;
}

/// The last picture, which leaves the others in the frame cache, and then one of those.
Outcome Decode(const DevicePtr& device, int input)
{
    static const Bytes streams[] = {FFmpeg::MakeStream(48, 16, 3), FFmpeg::MakeStream(48, 16, 3, "-vf negate")};
    const VideoFrameRef source = MakeGOPFrame(streams[input], 48, 16);
    const DecoderPtr decoder = Decoder::GetDecoder(device);
    Bytes pictures;
    for (const int number : {2, 0}) {
        VideoFrameRef frame;
        if (!decoder || Failed(decoder->GetFrame(source, frame, {}, number, 1, 48, 16, {}, {}, {})) ||
            !WaitForPicture(frame))
            return {};
        const Bytes picture = Peek(frame);
        pictures.insert(pictures.end(), picture.begin(), picture.end());
    }
    return pictures;
}

/// Whether a stream holds exactly these pictures of the clip. Most runs give the same bytes, so ffmpeg is asked once.
bool Holds(const Bytes& stream, const WaveClip& clip, int first, int count)
{
    static std::map<std::pair<Bytes, int>, bool> verdicts;
    const auto [verdict, isNew] = verdicts.try_emplace({stream, first});
    if (isNew) {
        const std::vector<Bytes> frames = FFmpeg::Decode(stream).mFrames;
        verdict->second = std::ssize(frames) == count;
        for (int index = 0; verdict->second && index < count; ++index)
            verdict->second = FFmpeg::PSNR(frames[index], clip.NV12(first + index)) >= kMinPSNR;
    }
    return verdict->second;
}

Outcome Encode(const DevicePtr&, int input)
{
    constexpr int kPictures = 7; // More than the encoder has buffers for.
    const WaveClip clip{32 + 16 * input, 32};
    const TemporaryFolder folder;
    const std::filesystem::path path = folder.Path() / "clip.h264";
    const auto settings = boost::make_shared<H264EncodeSettings>();
    settings->mOutputPath = path.u16string();
    settings->mWidth = clip.mWidth;
    settings->mHeight = clip.mHeight;
    settings->mBitRate = 4;
    settings->mFrameCount = 15;

    const EncoderPtr encoder = EncoderManager::GetEncoder(kHwEncoderType_NV, kHwAccCodecType_H264);
    if (!encoder || Failed(encoder->SetSettings(settings)) || Failed(encoder->StartEncode()))
        return {};
    const int first = input * kPictures;
    bool isTaken = true;
    for (int index = 0; isTaken && index < kPictures; ++index)
        isTaken = !Failed(clip.Encode(*encoder, first + index));
    if (Failed(encoder->EndEncode()) || !isTaken)
        return {};
    EXPECT_TRUE(Holds(FFmpeg::ReadFile(path), clip, first, kPictures));
    return Bytes();
}

/// In half floats, which the kit cannot write by itself.
Outcome Red(const DevicePtr& device, int input)
{
    static const RedFrame frames[] = {RedFrame(kWidth, kHeight, 1), RedFrame(kWidth, kHeight, 2)};
    const ExclusiveAccess access(*device);
    const VideoFrameRef frame = UploadFrameImmediate(device, frames[input].HostFrame(), kHalf, kHigh);
    Outcome outcome = frame ? PeekWhenDone(frame) : Outcome();
    ServiceEventPoll(device);
    return outcome;
}

Outcome Plugin(const DevicePtr& device, int)
{
    const VideoFrameRef frame = RenderWithPlugin(*device);
    return frame ? PeekWhenDone(frame) : Outcome();
}

constexpr Workflow kWorkflows[] = {
    {"StartUp", StartUp, Workflow::kStopped},
    {"Frames", Frames},
    {"FramesInPlace", Frames, Workflow::kStarted, "CUDA_INTEGRATED"},
    {"Decode", Decode},
    {"Encode", Encode},
    {"Red", Red},
    {"RedSync", Red, Workflow::kStarted, nullptr, "ZV.RedAsync"},
    {"Plugin", Plugin, Workflow::kStartedInHostMode},
};

INSTANTIATE_TEST_SUITE_P(, FailureSweep, ::testing::ValuesIn(kWorkflows), ::testing::PrintToStringParamName());

TEST_P(FailureSweep, EndsWithTheRightResultOrAReportedFailure)
{
    ZV_NEEDS_STEERING();
    Sweep();
}

} // namespace
} // namespace ZV::Testing
