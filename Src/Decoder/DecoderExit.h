#pragma once

#include "Zuraver/Device.h"

#include <chrono>

namespace ZV {

/// For a process that exits without Terminate: gets the device's decoder out of the drivers before those clean up.
/// Waits at most `patience` for each decoder, whose worker may wait for a device that a host thread never lets go.
void SettleDecoderForExit(const Device& device, std::chrono::milliseconds patience);

} // namespace ZV
