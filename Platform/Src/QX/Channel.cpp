/*
 * Converts rows of one channel between stored samples and floats. ReadRow and WriteRow find the
 * row's address, then WithSamples hands their loop the type that loads and stores the channel's
 * kind of sample, so the storage is not tested again for each value. KeepField moves no samples:
 * it changes the start, step and count that later reads and writes go by.
 */
#include "Channel.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace QX {
namespace {

/// Samples of a type of their own, at any alignment.
template <typename T>
struct WholeSamples
{
    using Sample = T;

    static T Load(const std::byte* row, size_t index)
    {
        T sample;
        std::memcpy(&sample, row + index * sizeof(T), sizeof(T));
        return sample;
    }

    static void Store(std::byte* row, size_t index, T sample)
    {
        std::memcpy(row + index * sizeof(T), &sample, sizeof(T));
    }
};

template <unsigned kFirstBit>
struct TenBitSamples
{
    using Sample = uint32_t;
    using Words = WholeSamples<uint32_t>;
    static constexpr uint32_t kMask = 0x3ff;

    // With kFirstBit 2, sample 4 is the second one in word 1 and takes bits 12 to 21.
    static unsigned Shift(size_t index) { return kFirstBit + 10 * (index % 3); }
    static Sample Load(const std::byte* row, size_t index)
    {
        return Words::Load(row, index / 3) >> Shift(index) & kMask;
    }

    static void Store(std::byte* row, size_t index, Sample sample)
    {
        // The word's other bits are read and written back, so two threads must not store into the
        // same word, and its memory needs a defined value beforehand.
        const uint32_t others = Words::Load(row, index / 3) & ~(kMask << Shift(index));
        Words::Store(row, index / 3, others | sample << Shift(index));
    }
};

/// Chooses the kind of sample once for a whole row.
template <typename Visitor>
void WithSamples(SampleStorage storage, Visitor visit)
{
    switch (storage) {
    case SampleStorage::Byte:
        return visit(WholeSamples<uint8_t>());
    case SampleStorage::Word:
        return visit(WholeSamples<uint16_t>());
    case SampleStorage::Float:
        return visit(WholeSamples<float>());
    case SampleStorage::TenBitsLow:
        return visit(TenBitSamples<0>());
    case SampleStorage::TenBitsHigh:
        return visit(TenBitSamples<2>());
    }
}

} // namespace

void Channel::ReadRow(int32_t y, std::span<float> values) const
{
    WithSamples(mStorage, [*this, values, row = mTopRow + y * mRowStep, step = 1 / mScale](auto samples) {
        for (size_t x = 0; x < values.size(); ++x)
            values[x] = (samples.Load(row, mFirstSample + x * mStride) - mOffset) * step;
    });
}

void Channel::WriteRow(int32_t y, std::span<const float> values) const
{
    WithSamples(mStorage, [*this, values, row = mTopRow + y * mRowStep](auto samples) {
        using Sample = typename decltype(samples)::Sample;
        for (size_t x = 0; x < values.size(); ++x) {
            float sample = values[x] * mScale + mOffset;
            // The cast below truncates, so adding a half rounds: 0.5 at a scale of 255 is 127.5
            // and is stored as 128. The upper limit keeps the cast in range. Floats are stored
            // unlimited.
            if constexpr (std::is_integral_v<Sample>) {
                // In this order a NaN becomes 0.
                sample = std::min(std::max(0.0F, sample + 0.5F), mLargest);
            }
            samples.Store(row, mFirstSample + x * mStride, static_cast<Sample>(sample));
        }
    });
}

void Channel::KeepField(int parity)
{
    if (mRows.mCount > 1) {
        // Uses the step between neighbouring rows, so it has to come before the doubling.
        mTopRow += parity * mRowStep;
        mRowStep *= 2;
        // An odd count gives its extra row to the even field: of 5 rows, parity 0 keeps 3 and
        // parity 1 keeps 2.
        mRows.mCount -= mRows.mCount / 2 + (mRows.mCount % 2) * parity;
    }
}

} // namespace QX
