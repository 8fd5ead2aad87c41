#pragma once

namespace ZV {

/// Has `settle` called when the process exits, while the drivers are still whole and the library's threads still run.
/// It may be called more than once. Every caller passes the same function, after the drivers have been loaded.
void CallAtProcessExit(void (*settle)());

} // namespace ZV
