// What the fuzzers share. Beside the sanitizers' reports, these are finds: an assertion, a violation that the simulator
// saw, pool memory that an input did not give back, and a driver handle that outlives Terminate.
#pragma once

#include "Input.h"

#include <Zuraver/Zuraver.h>

#include <string_view>

namespace ZV::Fuzzing {

// Each fuzzer defines these two.

/// The bytes that the device has, and as many of pinned memory. What needs more is refused, and so takes no time.
extern const int64_t kMemoryBudget;

/// Starts with empty pools, so that no buffer is larger than was asked for. The caller holds no exclusive access.
void Fuzz(const DevicePtr& device, Input& input);

/// Ends the run with a find, unless the condition holds.
void Expect(bool condition, std::string_view otherwise);

inline moxmediatypes::RenderQuality AnyQuality(Input& input)
{
    return input.Enum(moxmediatypes::kRenderQuality_Draft, moxmediatypes::kRenderQuality_Max);
}

inline QX_BlendMode AnyBlendMode(Input& input)
{
    return input.Flag() ? input.Enum(QX_BlendMode_Color, QX_BlendMode_Divide) : QX_BlendMode_Normal;
}

} // namespace ZV::Fuzzing
