#include "Library/ProcessExit.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace ZV {
namespace {

std::atomic<void (*)()> gSettle;
std::atomic<pid_t> gProcess;

void Settle()
{
    // A forked child has none of the threads that would be waited for.
    if (getpid() == gProcess)
        gSettle.load()();
}

struct MainThreadEnd
{
    ~MainThreadEnd() { Settle(); }
};

} // namespace

void CallAtProcessExit(void (*settle)())
{
    gProcess = getpid();
    if (!gSettle.exchange(settle))
        std::atexit(Settle);

    // A compiler inside a driver makes statics as it goes, and exit destroys those before it reaches the handler above.
    // The destructors of the exiting thread's own variables come before all of them.
    if (gettid() == getpid())
        thread_local const MainThreadEnd mainThreadEnd;
}

} // namespace ZV
