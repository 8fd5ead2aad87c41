/*
 * Works out which source samples make up each destination sample along one side, and applies those
 * weights to a row of values. The constructor puts the taps of successive samples into one list
 * and notes where each sample's taps end, which is how TapsOf finds them again. Apply expects a
 * source row as long as the source grid's count.
 */
#include "Filter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace QX {
namespace {

int32_t Mirror(int64_t index, int64_t count)
{
    // The edge sample is repeated: -1 gives 0 and -2 gives 1, and of 4 samples, index 4 gives 3
    // and 5 gives 2. The clamp catches what one reflection leaves outside.
    const int64_t reflected = index < 0 ? -1 - index : std::min(index, 2 * count - 1 - index);
    return static_cast<int32_t>(std::clamp<int64_t>(reflected, 0, count - 1));
}

} // namespace

Filter::Filter(const SampleGrid& source, const SampleGrid& destination, double reduction, bool pickNearest)
{
    // When shrinking, the triangle widens to cover the source samples that merge into one. When
    // enlarging, a radius of 1 interpolates between two neighbours.
    const double radius = std::max(1.0, destination.mSpacing * reduction / source.mSpacing);
    for (int32_t sample = 0; sample < destination.mCount; ++sample) {
        const double position = (destination.mFirst + sample * destination.mSpacing) * reduction;
        const double centre = (position - source.mFirst) / source.mSpacing;
        if (pickNearest) {
            mTaps.push_back({Mirror(std::llround(centre), source.mCount), 1});
        } else {
            AddTriangle(centre, radius, source.mCount);
        }
        mStarts.push_back(mTaps.size());
    }
}

void Filter::AddTriangle(double centre, double radius, int32_t sourceCount)
{
    double total = 0;
    // Starts just inside the triangle. Halving a plain grid puts sample 0 at centre 0.5 with
    // radius 2: indexes -1 to 2 weigh 0.5, 1.5, 1.5 and 0.5, which become 1/8, 3/8, 3/8 and 1/8.
    for (auto index = static_cast<int64_t>(std::floor(centre - radius)) + 1; index < centre + radius; ++index) {
        mTaps.push_back({Mirror(index, sourceCount), static_cast<float>(radius - std::abs(index - centre))});
        total += mTaps.back().mWeight;
    }

    // Rounding the running sum to steps that a float holds makes the weights add up exactly: opaque stays opaque.
    constexpr double kSteps = 1 << std::numeric_limits<float>::digits;
    double sum = 0;
    double given = 0;
    // The last start is still that of the current sample, because the constructor adds the end
    // after this call.
    for (Tap& tap : std::span(mTaps).subspan(mStarts.back())) {
        sum += tap.mWeight;
        const double due = std::round(sum / total * kSteps) / kSteps;
        tap.mWeight = static_cast<float>(due - given);
        given = due;
    }
}

void Filter::Apply(std::span<const float> source, std::span<float> destination) const
{
    for (size_t sample = 0; sample < destination.size(); ++sample) {
        float sum = 0;
        for (const Tap& tap : TapsOf(sample))
            sum += source[tap.mIndex] * tap.mWeight;
        destination[sample] = sum;
    }
}

} // namespace QX
