// The demo's pictures in ordinary memory: files, artwork and lettering. Nothing here uses a device. Every function
// throws std::runtime_error, with a message for the user, when it cannot do its job.
#pragma once

#include <RN/IVideoFrame.h>
#include <moxmediatypes/PixelFormats.h>

#include <string>
#include <vector>

/// The format of every frame here. Its rows run bottom-up.
inline constexpr auto kPictureFormat = moxmediatypes::kPixelFormat_BGRA_4444_8u;

inline constexpr int kTileWidth = 176;
inline constexpr int kTileHeight = 99;
inline constexpr CRect kTileBounds{0, 0, kTileWidth, kTileHeight};

RN::VideoFrameRef LoadPNG(const char* path);
void SavePNG(const RN::VideoFrameRef& frame, const char* path);

RN::VideoFrameRef DrawTestChart();

/// A tile with a disc of every hue, from white in its middle to dark at its rim.
RN::VideoFrameRef DrawLayer();

/// The empty contact sheet: a row of effects, then the blend modes.
RN::VideoFrameRef DrawBackdrop(const std::vector<std::string>& labels);
CRect PlaceOfTile(size_t index);
