// Every figure is a ratio of two times from the same run, so that it says something about the code and little about the
// machine. A file registers what to time, and which ratios to show, from a function that it hands to Suite.
#pragma once

#include "Picture.h"

#include <Zuraver/Zuraver.h>
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace ZV::Bench {

inline constexpr int kWidth = 1920;
inline constexpr int kHeight = 1080;
inline constexpr int kRowBytes = kWidth * sizeof(float4);
inline constexpr auto kFloat = kPixelFormat_GPU_BGRA_4444_32f;

/// The baseline of pixel work: a bare OpenCL kernel that copies one float frame of that size.
inline constexpr const char* kBareCopy = "Bare copy";

/// The sections of the table, in order.
enum Family
{
    kFamily_Runtime,
    kFamily_PackedConversion,
    kFamily_SampledConversion,
    kFamily_Compositing,
    kFamily_Filters,
    kFamily_Motion,
    kFamily_Decoding,
    kFamily_Encoding
};

/// Declare one as a constant with static storage. `define` runs after the library has started.
struct Suite
{
    Suite(Family family, void (*define)());
};

/// The OpenCL device. A timed function runs under its exclusive access.
const DevicePtr& TheDevice();

/// Float frames on that device, which all benchmarks share: two of noise that nothing may write to, and one for
/// results.
const Testing::DeviceBuffer& SourceFrame();
const Testing::DeviceBuffer& SecondSourceFrame();
const Testing::DeviceBuffer& DestinationFrame();

/// Registers something to time under a name.
benchmark::internal::Benchmark* Time(const std::string& name, std::function<void(benchmark::State&)> function);

/// The loop of a timed function: it runs `operation`, and waits for the device. The first run, which may compile, is
/// not timed. A failure spoils the figure.
void RunOnDevice(benchmark::State& state, const std::function<Result()>& operation);

struct Row
{
    std::string mName;
    double mGoal = 0; ///< The largest ratio that meets the goal; 0 when there is none.
    std::string mBaseline = kBareCopy;
    std::string mPeer{}; ///< Another library that does the same work, timed under PeerName.
};

inline std::string PeerName(const Row& row)
{
    return row.mName + " by " + row.mPeer;
}

/// Adds a row to the table: the time of mName, and that of its peer, over that of mBaseline.
void Show(Row row);

} // namespace ZV::Bench
