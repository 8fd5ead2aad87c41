/*
 * Times blending, dissolving, accumulating and simple per-pixel operations on full float frames,
 * and shows their cost as multiples of the bare copy. Small factories bind a library call to its
 * parameters as an Operation; Add registers that Operation under the row's name and then shows the
 * row. Blend modes that pixman also offers get a second timing, on pictures in host memory. The
 * timed lambdas run after the suite's function has returned, so they own what they capture.
 */
#include "Bench.h"
#include "Pixman.h"

#include <array>

namespace ZV::Bench {
namespace {

// A limit on the ratio to the bare copy: if the copy takes 0.2 ms, an operation of up to 0.5 ms
// meets it.
constexpr double kPixelWorkGoal = 2.5;
constexpr double kLinearLightGoal = 20;

/// An operation from two frames of noise to a third. Noise is the worst case: hardly a pixel is opaque or transparent.
using Operation = std::function<Result(const void* a, const void* b, void* out)>;

void Add(Row row, const Operation& operation)
{
    // The operation is captured by value because this lambda outlives Add. The inner one may hold
    // references, since RunOnDevice returns before they go out of scope.
    Time(row.mName, [operation](benchmark::State& state) {
        const auto& a = SourceFrame();
        const auto& b = SecondSourceFrame();
        const auto& out = DestinationFrame();
        RunOnDevice(state, [&] { return operation(a.Get(), b.Get(), out.Get()); });
    });
    // Comes last, because the move may leave the row without the name that Time reads above.
    Show(std::move(row));
}

/// For the operations that take one source and then their own parameters.
template <typename Function, typename... Parameters>
Operation OnOneSource(Function function, Parameters... parameters)
{
    // The second frame is ignored. The extra parameters are copied into the lambda and follow the
    // size in the call, so they must be given in the order in which the function takes them.
    return [=](const void* a, const void*, void* out) {
        return function(TheDevice(), a, kRowBytes, out, kRowBytes, kFloat, kWidth, kHeight, parameters...);
    };
}

Operation Blend(QX_BlendMode mode, bool linear = false)
{
    return [=](const void* a, const void* b, void* out) {
        return Composite(TheDevice(), a, kRowBytes, b, kRowBytes, out, kRowBytes, kFloat, kWidth, kHeight, 1, mode,
                         linear, false);
    };
}

Operation Dissolve(bool linear)
{
    return [=](const void* a, const void* b, void* out) {
        return CrossDissolve(TheDevice(), a, b, out, kRowBytes, kRowBytes, kRowBytes, kFloat, kWidth, kHeight, 0.3f,
                             linear);
    };
}

/// More pictures than one launch takes, so that the sum goes on from one launch to the next.
Operation AccumulateTwelve()
{
    constexpr int kCount = 12;
    return [=](const void* a, const void* b, void* out) {
        std::array<const void*, kCount> sources{};
        // Even places take a and odd ones b, so each frame is summed six times.
        for (size_t i = 0; i < sources.size(); ++i)
            sources[i] = i % 2 ? b : a;
        std::array<float, kCount> weights{};
        // The weights add up to about 1, which makes the sum an average and keeps it within the
        // range of the inputs.
        weights.fill(1.0f / kCount);
        return Accumulate(TheDevice(), sources.data(), weights.data(), kCount, out, kRowBytes, 0, kFloat, kWidth,
                          kHeight);
    };
}

void TimePixman(const std::string& name, pixman_op_t op)
{
    Time(name, [op](benchmark::State& state) {
        // Static, so that the noise is made once and serves the timings of all operators. The two
        // seeds keep the pictures different.
        static const auto upper = Testing::Picture::Noise(kWidth, kHeight, 1);
        static const auto lower = Testing::Picture::Noise(kWidth, kHeight, 2);
        for ([[maybe_unused]] auto iteration : state) {
            state.PauseTiming();
            // The composite is written over the lower picture, so each iteration starts from a
            // fresh copy, made while the clock is stopped.
            Testing::Picture result = lower;
            state.ResumeTiming();
            Testing::PixmanComposite(op, upper, result);
        }
    });
}

void DefineBlendModes()
{
    for (const Testing::PixmanMode& mode : Testing::kPixmanModes) {
        const Row row{std::string("Blend ") + mode.mName, kPixelWorkGoal, kBareCopy, "pixman"};
        TimePixman(PeerName(row), mode.mOperator);
        Add(row, Blend(mode.mMode));
    }
    // These modes are timed without a peer and measured against the bare copy alone.
    const std::pair<const char*, QX_BlendMode> otherSeparableModes[] = {
        {"LinearBurn", QX_BlendMode_LinearBurn},   {"LinearDodgeAdd", QX_BlendMode_LinearDodgeAdd},
        {"SoftLight", QX_BlendMode_SoftLight},     {"VividLight", QX_BlendMode_VividLight},
        {"LinearLight", QX_BlendMode_LinearLight}, {"PinLight", QX_BlendMode_PinLight},
        {"HardMix", QX_BlendMode_HardMix},         {"Subtract", QX_BlendMode_Subtract},
        {"Divide", QX_BlendMode_Divide},
    };
    for (const auto& [name, mode] : otherSeparableModes)
        Add({std::string("Blend ") + name, kPixelWorkGoal}, Blend(mode));
    Add({"Blend Hue"}, Blend(QX_BlendMode_Hue));
    Add({"Blend Normal in linear light", kLinearLightGoal}, Blend(QX_BlendMode_Normal, true));
}

const Suite kSuite(kFamily_Compositing, [] {
    Add({"Alpha gain", kPixelWorkGoal}, OnOneSource(AlphaGain, 0.5f));
    Add({"Unpremultiply", kPixelWorkGoal}, OnOneSource(Unpremultiply, float4{1, 1, 1, 1}));
    Add({"Field reverse", kPixelWorkGoal}, OnOneSource(FieldReverse));
    Add({"Bit depth", kPixelWorkGoal}, OnOneSource(ReduceBitDepth, true, moxmediatypes::kChannelBitDepth_10));
    Add({"Cross dissolve", kPixelWorkGoal}, Dissolve(false));
    Add({"Cross dissolve in linear light"}, Dissolve(true));
    Add({"Accumulate twelve pictures"}, AccumulateTwelve());
    DefineBlendModes();
});

} // namespace
} // namespace ZV::Bench
