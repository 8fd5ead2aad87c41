#include "Zuraver/Composite.h"

#include "ImageProcessing/Dispatch.h"

#include <cmath>

namespace ZV {
namespace {

const CachedKernel kAccumulate("Accumulate", "AccumulateKernel");

/// The sources of one launch.
constexpr int kSlotCount = 10;

} // namespace

Result Accumulate(const DevicePtr& device, const void** sources, const float* weights, int count, void* destination,
                  int rowBytes, int offset, PixelFormat format, int width, int height)
{
    if (IsEmpty(width, height) || count < 1)
        return kResult_Success;
    if (const Result refusal = CheckOperands(device, format, width, height, {{destination, rowBytes}}))
        return refusal;
    const auto isFinite = [](float weight) { return std::isfinite(weight); };
    if (!sources || !weights || offset < 0 || !std::all_of(weights, weights + count, isFinite))
        return kResult_Failure;

    // The sum so far is kept apart from the destination, which may be a source that is still to come.
    boost::shared_ptr<void> sumSoFar;
    if (count > kSlotCount) {
        sumSoFar = AllocateScratchBuffer(*device, offset + static_cast<size_t>(rowBytes) * height);
        if (!sumSoFar)
            return kResult_OutOfMemory;
    }

    for (int next = 0; next < count;) {
        std::array<const void*, kSlotCount> s{};
        std::array<float, kSlotCount> w{};
        int slot = 0;
        if (next > 0) {
            s[slot] = sumSoFar.get();
            w[slot++] = 1.0f;
        }
        for (; slot < kSlotCount && next < count; ++slot, ++next) {
            s[slot] = sources[next];
            w[slot] = weights[next];
        }
        if (const Result failure = LaunchKernel(
                *device, kAccumulate, Cover(*device, width, height), s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7],
                s[8], s[9], next < count ? sumSoFar.get() : destination, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7],
                w[8], w[9], PitchInPixels(rowBytes, format), offset / kOffsetUnit, format, width, height))
            return failure;
    }
    return kResult_Success;
}

} // namespace ZV
