#pragma once

#include <Zuraver/PixelFormats.h>

#include <fuzzer/FuzzedDataProvider.h>

namespace ZV::Fuzzing {

/// Turns the fuzzer's bytes into arguments. Most are ordinary, so that a call with many of them still gets past its
/// checks, and the rest are extreme. The values do not run out.
class Input : public FuzzedDataProvider
{
public:
    using FuzzedDataProvider::FuzzedDataProvider;

    bool Flag() { return ConsumeBool(); }
    bool Rarely();

    /// Mostly from `low` to `high`.
    int Int(int low, int high);
    float Float(float low, float high);

    template <typename T>
    T Enum(T low, T high)
    {
        return static_cast<T>(Int(low, high));
    }

    /// A width or a height.
    int Length();

    /// Mostly `exact` itself.
    uint64_t Near(uint64_t exact);

    /// Mostly one of the four in which the operations work.
    moxmediatypes::PixelFormat WorkingFormat();
    moxmediatypes::PixelFormat AnyFormat();
};

} // namespace ZV::Fuzzing
