// The ffmpeg program, which makes and judges H.264 apart from the library. What fails here throws std::runtime_error.
//
// The program takes far longer to start than to work on a test's pictures. So its answers are kept, by the options and
// the bytes that it was given, in the folder that the variable ZV_TEST_FFMPEG_CACHE names, if any.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace FFmpeg {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::filesystem::path& path);

/// Runs ffmpeg with `options`, which name the input and the output's format, and returns the output. They name no file:
/// "-i -" stands for `input`. Any error that ffmpeg reports is a failure, even one that it gets over.
Bytes Run(const std::string& options, std::span<const uint8_t> input = {});

/// Some of ffprobe's entries for an H.264 byte stream, such as "stream=level" or "frame=key_frame", without the line
/// breaks.
std::string Probe(std::span<const uint8_t> stream, const std::string& entries);

/// An H.264 byte stream of `frames` pictures of a moving test pattern, no two alike. It runs at 25 frames a second, and
/// is one closed group with two B-pictures between references, unless ffmpeg's output `options` say otherwise.
Bytes MakeStream(int width, int height, int frames, const std::string& options = {});

struct Video
{
    int mWidth = 0;
    int mHeight = 0;

    /// In display order. Each is NV12 without padding: a chroma row has the width rounded up to even.
    std::vector<Bytes> mFrames;
};

/// Decodes an 8-bit 4:2:0 H.264 byte stream, through ffmpeg's `filters` if any. Samples keep their range.
Video Decode(std::span<const uint8_t> stream, const std::string& filters = {});

/// In decibels; infinite for equal samples.
double PSNR(std::span<const uint8_t> a, std::span<const uint8_t> b);

} // namespace FFmpeg
