/*
 * Times the transform of one full frame into another of the same size, scaled or rotated, at low
 * and high quality. Define both registers the timing and shows its row against the bare copy.
 */
#include "Bench.h"

namespace ZV::Bench {
namespace {

using namespace moxmediatypes;

void Define(const std::string& name, double goal, RenderQuality quality, float scaleX, float scaleY, float degrees)
{
    Time(name, [=](benchmark::State& state) {
        const auto& source = SourceFrame();
        const auto& destination = DestinationFrame();
        RunOnDevice(state, [&] {
            return Motion(TheDevice(), source.Get(), kRowBytes, 0, 0, kWidth, kHeight, 1, 1, destination.Get(),
                          kRowBytes, 0, 0, kWidth, kHeight, 1, 1, kFloat, 0.5f, 0.5f, 0.5f, 0.5f, scaleX, scaleY,
                          degrees, 1.0f, QX_BlendMode_Normal, false, false, quality);
        });
    });
    Show({name, goal});
}

// The names state what the last three arguments do: 1.1 in both directions scales, 10 degrees
// rotates at scale 1, and 4/3 by 1 widens only. A goal of 0 shows the ratio without judging it.
const Suite kSuite(kFamily_Motion, [] {
    Define("Motion, bilinear scaling", 14, kRenderQuality_Low, 1.1f, 1.1f, 0);
    Define("Motion, bilinear rotation", 14, kRenderQuality_Low, 1, 1, 10);
    Define("Motion, high-quality rotation", 60, kRenderQuality_High, 1, 1, 10);
    Define("Motion, high-quality widening", 0, kRenderQuality_High, 4.0f / 3, 1, 0);
    Define("Motion, high-quality halving", 0, kRenderQuality_High, 0.5f, 0.5f, 0);
});

} // namespace
} // namespace ZV::Bench
