#pragma once

#include "Zuraver/Device.h"

namespace ZV {

/// For a process that exits without Terminate: gets the device's decoder out of the drivers before those clean up.
void SettleDecoderForExit(const Device& device);

} // namespace ZV
