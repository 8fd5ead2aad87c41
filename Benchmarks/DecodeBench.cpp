#include "Bench.h"

#include "FFmpeg.h"
#include "GOPRecord.h"

#include <cstdio>

namespace ZV::Bench {
namespace {

using namespace Testing;

// A small GOP, since the shorter its decoding, the harder the goal.
constexpr int kGOPWidth = 640;
constexpr int kGOPHeight = 360;
constexpr int kGOPLength = 15;

/// Each takes a whole GOP's time, most of which may not be counted.
constexpr int kIterations = 3;

constexpr const char* kWholeGOP = "Decode a GOP";

/// Times the request for the last picture of a GOP that the decoder has not seen, and perhaps the wait for it.
void TimeRequest(benchmark::State& state, bool includesWait)
{
    static const FFmpeg::Bytes stream = FFmpeg::MakeStream(kGOPWidth, kGOPHeight, kGOPLength);
    const DevicePtr device = GetPrimaryDevice(kDeviceFramework_CUDA);
    const DecoderPtr decoder = Decoder::GetDecoder(device);
    const auto makeSource = [] { return MakeGOPFrame(stream, kGOPWidth, kGOPHeight); };

    bool isDecoded = WaitForPicture(RequestFrame(*decoder, makeSource(), kGOPLength - 1));
    for ([[maybe_unused]] auto iteration : state) {
        state.PauseTiming();
        device->GetDeviceMemoryManager()->GetFrameCache().Purge(kPurgeEverything);
        const VideoFrameRef source = makeSource();
        state.ResumeTiming();

        const VideoFrameRef frame = RequestFrame(*decoder, source, kGOPLength - 1);
        if (!includesWait)
            state.PauseTiming();
        isDecoded = WaitForPicture(frame) && isDecoded;
        if (!includesWait)
            state.ResumeTiming();
    }
    if (!isDecoded)
        state.SkipWithError("the GOP did not decode");
}

const Suite kSuite(kFamily_Decoding, [] {
    if (!Decoder::HasDecoder(GetPrimaryDevice(kDeviceFramework_CUDA))) {
        std::fprintf(stderr, "There is no decoder, so decoding is not timed.\n");
        return;
    }
    Time(kWholeGOP, [](benchmark::State& state) { TimeRequest(state, true); })->Iterations(kIterations);
    Time("Decoder GetFrame", [](benchmark::State& state) { TimeRequest(state, false); })->Iterations(kIterations);
    Show({"Decoder GetFrame", 0.1, kWholeGOP});
});

} // namespace
} // namespace ZV::Bench
