#include "Library/ProcessExit.h"

namespace ZV {

/// Windows ends all other threads before any DLL cleans up, so none of ours can run into a driver that is going. A
/// DLL's exit handlers run only after that, or under the loader's lock: waiting for a thread there would never end.
void CallAtProcessExit(void (*)()) {}

} // namespace ZV
