// What the platform needs of the operating system beyond its public headers. System_<OS>.cpp implements both.
#pragma once

#include <filesystem>
#include <string>

namespace moxcore::system {

/// Ours, inside each of the user's folders.
inline constexpr const char* kProductFolder = "Zuraver";

/// The system may shorten the name.
void SetCurrentThreadName(const std::string& name);

// The files of the program and of this library. Empty when the system does not tell.
std::filesystem::path ExecutablePath();
std::filesystem::path PlatformLibraryPath();

// The user's folders for all applications' settings and data, looked up at each call.
std::filesystem::path UserSettingsFolder();
std::filesystem::path UserDataFolder();

} // namespace moxcore::system
