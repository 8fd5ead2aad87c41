#pragma once

#include <chrono>

namespace ZV {

/// How long the settling of a process's exit waits for each kind of work, which may wait for a device or an encoder
/// that a host thread will never let go.
inline constexpr std::chrono::seconds kExitPatience(2);

/// Has `settle` called when the process exits, while the drivers are still whole and the library's threads still run.
/// It may be called more than once. Every caller passes the same function, after the drivers have been loaded.
void CallAtProcessExit(void (*settle)());

} // namespace ZV
