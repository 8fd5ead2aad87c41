// How an entry point of a codec simulator runs, and how the code behind it refuses a call.
#pragma once

#include "Simulation/Simulation.h"

#include <new>

namespace Simulation::Codec {

/// Thrown to end a call with `mCode`. It is a violation when `mViolation` has a text.
struct Refusal
{
    int mCode;
    const char* mViolation;
};

/// For what hardware refuses too, and a sound caller can meet: a limit, a format without support, a null handle.
inline void FailUnless(bool condition, int code)
{
    if (!condition)
        throw Refusal{code, nullptr};
}

/// For a rule of the interface. `violation` says what the caller did wrong.
inline void Require(bool condition, int code, const char* violation)
{
    if (!condition)
        throw Refusal{code, violation};
}

/// Counts the call and runs `body`, which returns the result. When the call has to fail, it runs `onPlannedFailure`
/// instead and returns `failure`.
template <class Result, class Body, class OnPlannedFailure>
Result RunCall(const char* entryPoint, Result failure, Body body, OnPlannedFailure onPlannedFailure)
{
    try {
        if (!BeginCall(entryPoint))
            return body();
        onPlannedFailure();
    } catch (const Refusal& refusal) {
        if (refusal.mViolation)
            ReportViolation(entryPoint, refusal.mViolation);
        return static_cast<Result>(refusal.mCode);
    } catch (const std::bad_alloc&) {
        return failure;
    }
    return failure;
}

} // namespace Simulation::Codec
