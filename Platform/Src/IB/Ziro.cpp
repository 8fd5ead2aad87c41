/*
 * Registers video frames under numbers dressed as pointers; such a handle is a key and must not be
 * dereferenced.
 */
#include <IB/Ziro.h>

#include "Registry.h"

#include <moxcore/Immortal.h>

#include <atomic>

namespace IB {
namespace {

using Ziros = Registry<ZiroHand, RN::VideoFrameRef>;

Ziros& GetZiros()
{
    static moxcore::utility::Immortal<Ziros> ziros;
    return *ziros;
}

} // namespace

ZiroHand NewZiroFromVideoFrame(const RN::VideoFrameRef& frame)
{
    static std::atomic<uintptr_t> lastNumber;
    if (!frame)
        return nullptr;
    // Incrementing first starts the handles at 1, apart from the null that an empty frame gets.
    const auto ziro = reinterpret_cast<ZiroHand>(++lastNumber);
    GetZiros().Add(ziro, frame);
    return ziro;
}

RN::VideoFrameRef GetZiroHandFrameMapping(ZiroHand ziro)
{
    return GetZiros().Find(ziro);
}

void DisposeZiro(ZiroHand ziro)
{
    GetZiros().Remove(ziro);
}

} // namespace IB
