#include "moxcore/System.h"

#include <moxcore/Assert.h>
#include <moxcore/DynamicLibrary.h>
#include <moxcore/SystemInfo.h>
#include <moxcore/Threads.h>

#include <dlfcn.h>
#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <fstream>

namespace moxcore {

namespace {

/// The XDG rules have a relative path ignored.
std::filesystem::path AbsolutePathFromEnvironment(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && value[0] == '/' ? value : "";
}

std::filesystem::path HomeFolder()
{
    if (auto home = AbsolutePathFromEnvironment("HOME"); !home.empty())
        return home;
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 16384> storage{};
    getpwuid_r(geteuid(), &entry, storage.data(), storage.size(), &found);
    // Without a home, writing fails. A folder open to all users would let them plant compiled programs.
    return found && found->pw_dir[0] == '/' ? found->pw_dir : "/nonexistent";
}

std::filesystem::path XdgFolder(const char* variable, const char* defaultInHome)
{
    const auto folder = AbsolutePathFromEnvironment(variable);
    return folder.empty() ? HomeFolder() / defaultInHome : folder;
}

} // namespace

void system::SetCurrentThreadName(const std::string& name)
{
    // A longer name loses its middle, since similar threads differ by a number at the end.
    constexpr size_t kMaxLength = 15;
    constexpr size_t kKeptAtEnd = 3;
    std::string shortened = name;
    if (name.size() > kMaxLength)
        shortened.erase(kMaxLength - kKeptAtEnd, name.size() - kMaxLength);
    pthread_setname_np(pthread_self(), shortened.c_str());
}

std::filesystem::path system::ExecutablePath()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::filesystem::path system::PlatformLibraryPath()
{
    Dl_info library{};
    std::error_code error;
    const bool isFound = dladdr(reinterpret_cast<void*>(&PlatformLibraryPath), &library) != 0;
    return isFound ? std::filesystem::canonical(library.dli_fname, error) : "";
}

std::filesystem::path system::UserSettingsFolder()
{
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path system::UserDataFolder()
{
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

uint32_t threads::GetCurrentThreadID()
{
    // Every exclusive access asks, and the system call would cost more than the lock.
    thread_local const auto threadID = static_cast<uint32_t>(gettid());
    return threadID;
}

bool debug::IsDebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    for (std::string word; status >> word;) {
        if (word == "TracerPid:")
            return status >> word && word != "0";
    }
    return false;
}

void debug::BreakIntoDebugger()
{
    std::raise(SIGTRAP);
}

uint64_t utility::TotalPhysicalMemory()
{
    return static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

bool utility::IsRunningWindows8OrAbove()
{
    return true;
}

void* utility::GetFunctionPointerFromModuleImpl(void* module, const char* name)
{
    // A null handle would search the whole process.
    return module && name ? dlsym(module, name) : nullptr;
}

utility::DynamicLibrary::DynamicLibrary(const std::filesystem::path& nameOrPath)
{
    // An empty name would open the program itself.
    if (!nameOrPath.empty())
        mModule.reset(dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void utility::DynamicLibrary::Unloader::operator()(void* module) const
{
    if (!mKeepLoaded)
        dlclose(module);
}

} // namespace moxcore
