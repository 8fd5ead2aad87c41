#include "Runtime.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace OpenCLSimulator {
namespace {

int logFile = -1;

// Without its log Oclgrind would find faults and no test would fail.
void Require(bool succeeded)
{
    if (!succeeded) {
        std::perror("simulator: Oclgrind's log");
        std::abort();
    }
}

} // namespace

void OpenOclgrindLog()
{
    logFile = memfd_create("oclgrind-log", MFD_CLOEXEC);
    Require(logFile >= 0 && setenv("OCLGRIND_LOG", ("/proc/self/fd/" + std::to_string(logFile)).c_str(), 1) == 0);
}

std::string TakeOclgrindLog()
{
    const off_t size = lseek(logFile, 0, SEEK_END);
    if (size <= 0)
        return {};
    std::string text(size, '\0');
    Require(pread(logFile, text.data(), text.size(), 0) == size && ftruncate(logFile, 0) == 0);

    // Each context goes on writing at its own position, which leaves a hole where the earlier reports were.
    std::erase(text, '\0');
    return text;
}

} // namespace OpenCLSimulator
