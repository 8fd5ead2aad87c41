#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace QX {

enum class SampleStorage
{
    Byte,
    Word,
    Float,
    TenBitsLow, ///< Three to a 32-bit word, from bit 0 on.
    TenBitsHigh ///< Three to a 32-bit word, from bit 2 on.
};

/// Where a channel's samples lie along one side of the picture, in pixels from its edge.
struct SampleGrid
{
    int32_t mCount = 0;
    double mFirst = 0.5;
    double mSpacing = 1;
};

/// A view of one channel of a picture that hides how it is stored. Rows count from the top. Values run from 0 to 1,
/// and chroma from -0.5 to 0.5.
struct Channel
{
    /// Both move one value for each column.
    void ReadRow(int32_t y, std::span<float> values) const;
    void WriteRow(int32_t y, std::span<const float> values) const;

    /// Leaves only the even rows (parity 0) or the odd ones. A single row serves as both.
    void KeepField(int parity);

    std::byte* mTopRow = nullptr;
    ptrdiff_t mRowStep = 0;
    SampleGrid mColumns;
    SampleGrid mRows;

    /// Among all the samples of a row, this channel has every mStride-th from mFirstSample on.
    SampleStorage mStorage = SampleStorage::Byte;
    size_t mFirstSample = 0;
    size_t mStride = 1;

    /// A sample is value * mScale + mOffset; an integer is rounded, and limited to 0 to mLargest.
    float mScale = 1;
    float mOffset = 0;
    float mLargest = 0;
};

} // namespace QX
