/*
 * Holds loops over the lanes of a register that instructions share: predicates to masks, the float
 * modifiers, and copies under a mask.
 */
#include "PTX/Lanewise.h"

#include <cmath>

namespace Simulation::PTX {

LaneMask TrueLanes(const Register& predicate)
{
    LaneMask lanes = 0;
    for (unsigned lane = 0; lane < kWarpSize; ++lane)
        lanes |= LaneMask{predicate.Get<bool>(lane)} << lane;
    return lanes;
}

const Register& FlushToZero(const Register& source, Register& scratch)
{
    for (unsigned lane = 0; lane < kWarpSize; ++lane) {
        const auto value = source.Get<float>(lane);
        // The sign of zero is kept, and NaN passes since it compares false. Each lane is read
        // before it is written, so both registers may be the same.
        scratch.Set(lane, std::abs(value) < std::numeric_limits<float>::min() ? std::copysign(0.0f, value) : value);
    }
    return scratch;
}

void FinishFloats(Register& result, Modifiers modifiers)
{
    if (modifiers.mFlushToZero)
        FlushToZero(result, result);
    if (modifiers.mSaturate) {
        for (unsigned lane = 0; lane < kWarpSize; ++lane)
            result.Set(lane, Saturate(result.Get<float>(lane)));
    }
}

void CopyLanes(const std::array<uint32_t, kWarpSize>& from, std::array<uint32_t, kWarpSize>& to, LaneMask lanes)
{
    if (lanes == kAllLanes) {
        to = from;
        return;
    }
    for (unsigned lane = 0; lane < kWarpSize; ++lane) {
        // All ones for a chosen lane and zero otherwise, which selects without a branch.
        const uint32_t taken = 0 - (lanes >> lane & 1);
        to[lane] = (from[lane] & taken) | (to[lane] & ~taken);
    }
}

} // namespace Simulation::PTX
