/*
 * Times blurs and a deinterlace on the device, reading the shared noise where the operation leaves
 * its source alone. Most rows are set against the bare copy, but the wide Gaussian is set against
 * the narrow one.
 */
#include "Bench.h"

namespace ZV::Bench {
namespace {

void TimeGaussian(const std::string& name, float sigma, bool linearize)
{
    Time(name, [=](benchmark::State& state) {
        const auto& source = SourceFrame();
        const auto& destination = DestinationFrame();
        RunOnDevice(state, [&] {
            return GaussianBlur(TheDevice(), source.Get(), kRowBytes, kWidth, kHeight, destination.Get(), kRowBytes,
                                kWidth, kHeight, kFloat, sigma, sigma, true, QX_BlurDirection_Both, linearize);
        });
    });
}

const Suite kSuite(kFamily_Filters, [] {
    TimeGaussian("Gaussian, sigma 2", 2, false);
    TimeGaussian("Gaussian, sigma 50", 50, false);
    TimeGaussian("Gaussian, linear light", 2, true);
    Show({"Gaussian, sigma 2", 20});
    // A sigma 25 times as large may cost at most a tenth more, so the time must hardly depend on
    // the radius.
    Show({"Gaussian, sigma 50", 1.1, "Gaussian, sigma 2"});
    Show({"Gaussian, linear light"});

    Time("Single-channel blur", [](benchmark::State& state) {
        const auto& source = SourceFrame();
        const auto& destination = DestinationFrame();
        RunOnDevice(state, [&] {
            // One float per pixel gives rows of 7680 bytes, so only the first quarter of the
            // shared four-channel frame is read.
            return SingleChannelBlur(TheDevice(), source.Get(), kWidth * sizeof(float), kFloat, kWidth, kHeight, 2, 2,
                                     true, destination.Get());
        });
    });
    Show({"Single-channel blur"});

    Time("Deinterlace", [](benchmark::State& state) {
        // Deinterlacing overwrites its input, and the shared noise must stay as it is, so this
        // benchmark has a frame of its own.
        const Testing::DeviceBuffer frame(TheDevice(), Testing::Picture::Noise(kWidth, kHeight).mPixels);
        RunOnDevice(state, [&] {
            return Deinterlace(TheDevice(), frame.Get(), kRowBytes, kFloat, kWidth, kHeight, QX_DeinterlaceField_Upper);
        });
    });
    Show({"Deinterlace"});
});

} // namespace
} // namespace ZV::Bench
