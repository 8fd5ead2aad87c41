/*
 * Holds one process-wide flag, atomic so that threads can share it without a lock.
 */
#include <KRT/Headless.h>

#include <atomic>

namespace KRT {

namespace {

std::atomic<bool> gIsHeadless = false;

} // namespace

bool GetIsHeadless()
{
    return gIsHeadless;
}

void SetIsHeadless(bool isHeadless)
{
    gIsHeadless = isHeadless;
}

} // namespace KRT
