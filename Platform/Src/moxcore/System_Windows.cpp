/*
 * Answers the platform's questions about threads, paths, memory, debuggers and dynamic libraries
 * through the Windows API. Failures come back as values rather than exceptions: an empty path, a
 * null pointer, a zero size or a folder that cannot exist. The paths of the program and of the
 * library share one helper, as do the two user folders.
 */
#include "moxcore/System.h"

#include <moxcore/Assert.h>
#include <moxcore/DynamicLibrary.h>
#include <moxcore/Strings.h>
#include <moxcore/SystemInfo.h>
#include <moxcore/Threads.h>

#include <windows.h>

#include <shlobj.h>
#include <versionhelpers.h>

namespace moxcore {

namespace {

std::filesystem::path ModulePath(HMODULE module)
{
    constexpr DWORD kLongestPath = 32768;
    std::wstring path(kLongestPath, L'\0');
    const DWORD length = GetModuleFileNameW(module, path.data(), kLongestPath);
    // A failed call returns 0, and a path that does not fit returns the full buffer size. Both
    // give an empty path.
    return path.substr(0, length < kLongestPath ? length : 0);
}

std::filesystem::path KnownFolder(const KNOWNFOLDERID& folder)
{
    wchar_t* path = nullptr;
    // Without verification the path is returned even if the folder does not exist yet.
    const HRESULT result = SHGetKnownFolderPath(folder, KF_FLAG_DONT_VERIFY, nullptr, &path);
    // The buffer has to be freed whether or not the call succeeded. The returned path is a copy,
    // made before the owner frees it.
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owner(path, CoTaskMemFree);
    // No folder can have this name, so writing fails. One open to all users would let them plant compiled programs.
    return SUCCEEDED(result) ? path : L"C:\\<nonexistent>";
}

} // namespace

void system::SetCurrentThreadName(const std::string& name)
{
    // Windows 10 brought it.
    const auto setDescription = reinterpret_cast<HRESULT(WINAPI*)(HANDLE, const char16_t*)>(
        utility::GetFunctionPointerFromModuleImpl(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription"));
    if (setDescription)
        setDescription(GetCurrentThread(), utility::UTF8to16(name).c_str());
}

std::filesystem::path system::ExecutablePath()
{
    return ModulePath(nullptr);
}

std::filesystem::path system::PlatformLibraryPath()
{
    // The first flag makes the call take an address inside the module instead of a name. The
    // second leaves the reference count alone, so no FreeLibrary is owed for the handle.
    constexpr DWORD kByAddress = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    HMODULE module = nullptr;
    const bool isFound = GetModuleHandleExW(kByAddress, reinterpret_cast<LPCWSTR>(&PlatformLibraryPath), &module);
    return isFound ? ModulePath(module) : "";
}

std::filesystem::path system::UserSettingsFolder()
{
    return KnownFolder(FOLDERID_RoamingAppData);
}

std::filesystem::path system::UserDataFolder()
{
    return KnownFolder(FOLDERID_LocalAppData);
}

uint32_t threads::GetCurrentThreadID()
{
    return GetCurrentThreadId();
}

bool debug::IsDebuggerAttached()
{
    return IsDebuggerPresent();
}

void debug::BreakIntoDebugger()
{
    DebugBreak();
}

uint64_t utility::TotalPhysicalMemory()
{
    MEMORYSTATUSEX status{};
    // The call fails unless the structure states its own size.
    status.dwLength = sizeof(status);
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

bool utility::IsRunningWindows8OrAbove()
{
    return IsWindows8OrGreater();
}

void* utility::GetFunctionPointerFromModuleImpl(void* module, const char* name)
{
    // A null handle would search the program.
    return module && name ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name)) : nullptr;
}

utility::DynamicLibrary::DynamicLibrary(const std::filesystem::path& nameOrPath)
{
    if (nameOrPath.empty())
        return;
    // A damaged driver would otherwise raise a dialog, and wait for somebody to answer it.
    DWORD errorMode = 0;
    // The mode belongs to this thread, so loads on other threads are not affected. The flag is
    // added to those already set, and the old mode is kept for the restoring call below.
    SetThreadErrorMode(GetThreadErrorMode() | SEM_FAILCRITICALERRORS, &errorMode);
    // LoadLibraryW needs backslashes in a path, so a copy has its forward slashes turned.
    mModule.reset(LoadLibraryW(std::filesystem::path(nameOrPath).make_preferred().c_str()));
    SetThreadErrorMode(errorMode, nullptr);
}

void utility::DynamicLibrary::Unloader::operator()(void* module) const
{
    if (!mKeepLoaded)
        FreeLibrary(static_cast<HMODULE>(module));
}

} // namespace moxcore
