/*
 * Times a deinterlace that works in place on one float frame, and shows it against the bare copy
 * without a goal.
 */
#include "Bench.h"

namespace ZV::Bench {
namespace {

const Suite kSuite([] {
    Time("Deinterlace", [](benchmark::State& state) {
        const auto frame = MakeFrame();
        RunOnDevice(state, [&] {
            return Deinterlace(TheDevice(), frame.Get(), kRowBytes, kFloat, kWidth, kHeight, QX_DeinterlaceField_Upper);
        });
    });
    Show({"Deinterlace"});
});

} // namespace
} // namespace ZV::Bench
