#pragma once

#include "Channel.h"

#include <vector>

namespace QX {

/// What each sample along one side of a destination takes from the samples of a source.
class Filter
{
public:
    struct Tap
    {
        int32_t mIndex;
        float mWeight;
    };

    /// `reduction` is the source picture's size over the destination's. Beyond its edges the source is mirrored.
    Filter(const SampleGrid& source, const SampleGrid& destination, double reduction, bool pickNearest);

    /// The weights add up to 1.
    std::span<const Tap> TapsOf(size_t sample) const
    {
        return {mTaps.data() + mStarts[sample], mTaps.data() + mStarts[sample + 1]};
    }

    void Apply(std::span<const float> source, std::span<float> destination) const;

private:
    void AddTriangle(double centre, double radius, int32_t sourceCount);

    std::vector<Tap> mTaps;
    std::vector<size_t> mStarts{0};
};

} // namespace QX
