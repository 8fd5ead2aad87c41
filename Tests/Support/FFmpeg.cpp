/*
 * Runs the ffmpeg and ffprobe programs through the shell and turns their output into bytes, text
 * or pictures. Run and Probe build a command and hand it to ExecuteOrRecall, which answers from
 * the cache folder if it can and otherwise has Execute start the program. MakeStream and Decode
 * are built on Run, and Decode parses the result with ParseYUV4MPEG.
 */
#include "FFmpeg.h"

#include "TemporaryFolder.h"

#include <ZUZ/File.h>
#include <moxcore/Hash.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace FFmpeg {
namespace {

constexpr double kPeak = 255;

std::string Quoted(const std::filesystem::path& path)
{
    return '"' + path.string() + '"';
}

/// Whole or not at all, since other test programs may be looking for the file.
void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    if (ZUZ::WriteFileAtomically(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}) != 0)
        throw std::runtime_error("cannot write " + path.string());
}

Bytes Execute(const std::string& command, std::span<const uint8_t> input)
{
    const TemporaryFolder folder;
    const auto file = [&](const char* name) { return folder.Path() / name; };
    WriteFile(file("input"), input);
    const std::string line =
        command + " <" + Quoted(file("input")) + " >" + Quoted(file("output")) + " 2>" + Quoted(file("errors"));
    const int status = std::system(line.c_str());
    const Bytes errors = ReadFile(file("errors"));
    // ffmpeg can exit with 0 after reporting a damaged picture, so text in the error file counts
    // as a failure too. The commands set the log level to `error`, which keeps the banner and
    // progress out of that file.
    if (status != 0 || !errors.empty())
        throw std::runtime_error(command + "\n" + std::string(errors.begin(), errors.end()));
    return ReadFile(file("output"));
}

Bytes ExecuteOrRecall(const std::string& command, std::span<const uint8_t> input)
{
    const char* cache = std::getenv("ZV_TEST_FFMPEG_CACHE");
    if (!cache)
        return Execute(command, input);

    // The hash of the command and the input names the cache file, so a change in either asks the
    // program anew.
    moxcore::utility::MixHash question;
    question.MixInText(command);
    question.MixInData(input.data(), input.size());
    const std::filesystem::path file = std::filesystem::path(cache) / question.ToGuid().AsString();
    if (std::filesystem::exists(file))
        return ReadFile(file);

    // Throws on failure, so a failed run leaves nothing in the cache.
    Bytes answer = Execute(command, input);
    std::filesystem::create_directories(cache);
    WriteFile(file, answer);
    return answer;
}

/// Removes a line from the front of `bytes`.
std::string TakeLine(std::span<const uint8_t>& bytes)
{
    const auto end = std::find(bytes.begin(), bytes.end(), '\n');
    if (end == bytes.end())
        throw std::runtime_error("ffmpeg's output is cut short");
    std::string line(bytes.begin(), end);
    bytes = bytes.subspan(line.size() + 1);
    return line;
}

// YUV4MPEG is read, and not raw NV12, because it states its size and takes both ranges without a conversion.
Video ParseYUV4MPEG(std::span<const uint8_t> bytes)
{
    Video video;
    const std::string header = TakeLine(bytes);
    if (std::sscanf(header.c_str(), "YUV4MPEG2 W%d H%d", &video.mWidth, &video.mHeight) != 2 ||
        header.find(" C420") == std::string::npos)
        throw std::runtime_error("not 4:2:0 video: " + header);

    const size_t lumaSize = video.mWidth * video.mHeight;
    // Halves round up: a 5 x 3 picture has 15 luma samples and 3 * 2 = 6 in each chroma plane, 27
    // bytes in all.
    const size_t chromaSize = ((video.mWidth + 1) / 2) * ((video.mHeight + 1) / 2);
    while (!bytes.empty()) {
        // TakeLine moves `bytes` past the marker first, so the size test counts only samples.
        if (TakeLine(bytes) != "FRAME" || bytes.size() < lumaSize + 2 * chromaSize)
            throw std::runtime_error("ffmpeg's output is not 8-bit frames");
        Bytes& frame = video.mFrames.emplace_back(bytes.data(), bytes.data() + lumaSize + 2 * chromaSize);
        // Weaves the two planes into NV12 pairs over the planar copy, reading from `bytes`, which
        // the writes do not touch. In a 5 x 3 picture the first sample of each plane, at 15 and
        // 21, goes to 15 and 16.
        for (size_t at = 0; at < chromaSize; ++at) {
            frame[lumaSize + 2 * at] = bytes[lumaSize + at];
            frame[lumaSize + 2 * at + 1] = bytes[lumaSize + chromaSize + at];
        }
        bytes = bytes.subspan(frame.size());
    }
    return video;
}

} // namespace

Bytes ReadFile(const std::filesystem::path& path)
{
    Bytes bytes(std::filesystem::file_size(path));
    if (!std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), std::ssize(bytes)))
        throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

Bytes Run(const std::string& options, std::span<const uint8_t> input)
{
    return ExecuteOrRecall("ffmpeg -nostdin -v error " + options + " -", input);
}

std::string Probe(std::span<const uint8_t> stream, const std::string& entries)
{
    Bytes text = ExecuteOrRecall("ffprobe -v error -of default=nk=1:nw=1 -show_entries " + entries + " -", stream);
    std::erase(text, '\n');
    return {text.begin(), text.end()};
}

Bytes MakeStream(int width, int height, int frames, const std::string& options)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // `options` come after the defaults, because ffmpeg takes the last value of an option given
    // twice.
    return Run("-f lavfi -i testsrc2=rate=25:size=" + size + ",hue=h=11*n -frames:v " + std::to_string(frames) +
               " -c:v libx264 -threads 1 -pix_fmt yuv420p -g 1000 -bf 2 -b_strategy 0 -sc_threshold 0 " + options +
               " -f h264");
}

Video Decode(std::span<const uint8_t> stream, const std::string& filters)
{
    // The null filter passes pictures through unchanged, so -vf has a graph in either case.
    // Passthrough keeps ffmpeg from repeating or dropping pictures to fit a frame rate.
    const std::string graph = filters.empty() ? "null" : filters;
    return ParseYUV4MPEG(
        Run("-threads 1 -f h264 -i - -vf \"" + graph + "\" -fps_mode passthrough -f yuv4mpegpipe", stream));
}

double PSNR(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    if (a.size() != b.size() || a.empty())
        throw std::runtime_error("the pictures are empty or differ in size");
    double sum = 0;
    // The operands are promoted to int, so a difference may be negative. If every sample is off by
    // 1, the mean square is 1 and the result is 10 * log10(65025), about 48.1 dB.
    for (size_t at = 0; at < a.size(); ++at)
        sum += (a[at] - b[at]) * (a[at] - b[at]);
    return sum == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(kPeak * kPeak * a.size() / sum);
}

} // namespace FFmpeg
