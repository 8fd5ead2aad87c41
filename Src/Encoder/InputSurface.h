// The NV12 surface that the NVIDIA encoder reads a picture from. The conversion kernel includes this too.
#pragma once

namespace ZV {

/// The largest picture. Whatever the size of a picture, its chroma starts after this many rows.
constexpr unsigned kSurfaceWidth = 1920;
constexpr unsigned kSurfaceHeight = 1088;
constexpr unsigned kSurfaceRows = kSurfaceHeight * 3 / 2;

/// Pictures of up to this many lines are taken to be BT.601, and larger ones BT.709.
constexpr unsigned kStandardDefinitionHeight = 576;

} // namespace ZV
