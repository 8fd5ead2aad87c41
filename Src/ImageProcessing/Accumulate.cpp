/*
 * Sums any number of weighted pictures into a destination, though one kernel launch takes at most
 * ten. Longer lists run as several launches that pass a running sum along in a scratch buffer.
 */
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
    // The null tests come first because all_of reads the weights.
    if (!sources || !weights || offset < 0 || !std::all_of(weights, weights + count, isFinite))
        return kResult_Failure;

    // A sum that goes on past one launch is kept apart from the destination, which may be a source that is still to
    // come, and in floats, whatever the format.
    const int pitch = PitchInPixels(rowBytes, format);
    boost::shared_ptr<void> sum;
    if (count > kSlotCount) {
        // A pixel of the sum takes four floats, 16 bytes: a pitch of 1920 pixels and 1080 rows
        // need 33177600 bytes. The cast comes first so that the product is not formed in int.
        sum = AllocateScratchBuffer(*device, static_cast<size_t>(pitch) * height * sizeof(float4));
        if (!sum)
            return kResult_OutOfMemory;
    }

    for (int next = 0; next < count;) {
        const void* sumSoFar = next > 0 ? sum.get() : nullptr;
        std::array<const void*, kSlotCount> s{};
        std::array<float, kSlotCount> w{};
        for (int slot = 0; slot < kSlotCount && next < count; ++slot, ++next) {
            s[slot] = sources[next];
            w[slot] = weights[next];
        }
        // The inner loop has already moved next on, so this is null in the last launch. With 23
        // sources next is 10, 20 and then 23: the first two launches carry the sum, and the third
        // fills three slots and leaves seven null with weight 0.
        void* const sumToCarry = next < count ? sum.get() : nullptr;
        if (const Result failure =
                LaunchKernel(*device, kAccumulate, Cover(*device, width, height), s[0], s[1], s[2], s[3], s[4], s[5],
                             s[6], s[7], s[8], s[9], destination, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8],
                             w[9], pitch, offset / kOffsetUnit, format, width, height, sumSoFar, sumToCarry))
            return failure;
    }
    return kResult_Success;
}

} // namespace ZV
