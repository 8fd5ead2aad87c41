// RED camera raw frames, which PixelFormatConvert and ConvertFrame take as a source. Docs/Codecs.md says what they
// need.
#pragma once

#include "Zuraver/Types.h"

namespace ZV {

/// Whether the device can debayer RED frames, and the setting "ZV.RedGPUDebayer" allows it. False without an adapter to
/// RED's kit, and for a device without a context. A device is probed once in the life of the process, under its
/// exclusive access. Safe from any thread.
ZV_API bool RedCapable(DevicePtr device);

} // namespace ZV
