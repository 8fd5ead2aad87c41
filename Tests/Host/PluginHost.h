#pragma once

#include <Zuraver/Zuraver.h>

namespace ZV::Testing {

/// Loads the example plug-in, and has it render on a device of a library in host mode. Empty when it reports a failure.
VideoFrameRef RenderWithPlugin(const Device& device);

} // namespace ZV::Testing
