// A small host. It takes a picture to a device, works on it there, and brings back a contact sheet of the results.

#include "BlendModes.h"
#include "Pictures.h"

#include <Zuraver/Zuraver.h>
#include <moxcore/Timer.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace {

using ZV::VideoFrameRef;
using Tiles = std::vector<std::pair<std::string, VideoFrameRef>>;

constexpr auto kFormat = ZV::kPixelFormat_GPU_BGRA_4444_32f;
constexpr auto kQuality = moxmediatypes::kRenderQuality_High;
constexpr auto kProgressive = moxmediatypes::kFieldType_Progressive;
constexpr const char* kSheetFile = "ContactSheet.png";
constexpr int kExitNoDevice = 3;

// An operation fails with a negative code, or with an empty frame.

void Check(ZV::Result result)
{
    if (ZV::Failed(result))
        throw std::runtime_error(result == ZV::kResult_OutOfMemory ? "out of memory" : "an operation failed");
}

VideoFrameRef Check(VideoFrameRef frame)
{
    Check(frame ? ZV::kResult_Success : ZV::kResult_Failure);
    return frame;
}

/// A frame as the operations on plain buffers take it.
struct Buffer
{
    explicit Buffer(const VideoFrameRef& frame)
        : mData(ZUZ::InterfaceRef<ZV::IGPUVideoFrameMemoryAccess>(frame)->GetPixelData()),
          mRowBytes(ZUZ::InterfaceRef<IB::IVideoFrame2DPixelMemoryAccess>(frame)->GetRowBytes())
    {}

    void* mData;
    int mRowBytes;
};

/// The work on one device. Each operation only enqueues; its frames' memory goes back to the pool when they go.
class Studio
{
public:
    explicit Studio(ZV::DevicePtr device) : mDevice(std::move(device)), mAccess(*mDevice) {}

    /// Runs one step, and prints the time until the device has finished it.
    template <typename Step>
    auto Time(const char* name, Step step) const
    {
        moxcore::utility::Timer timer;
        timer.Start();
        auto result = step();
        mDevice->GetCommandQueue()->EnqueueMarker()->Wait();
        std::printf("  %-20s %8.1f ms\n", name, 1000 * timer.ElapsedSeconds());
        return result;
    }

    VideoFrameRef Upload(const VideoFrameRef& hostFrame) const
    {
        return Check(ZV::UploadFrameImmediate(mDevice, hostFrame, kFormat, kQuality));
    }

    VideoFrameRef Blend(const VideoFrameRef& upper, const VideoFrameRef& lower, QX_BlendMode mode) const
    {
        VideoFrameRef blended = NewFrame();
        Check(ZV::Composite(upper, lower, blended, /*opacity*/ 1.0f, mode));
        return blended;
    }

    VideoFrameRef Blur(const VideoFrameRef& source, float sigma, QX_BlurDirection direction) const
    {
        VideoFrameRef blurred = NewFrame();
        const Buffer from(source), to(blurred);
        Check(ZV::GaussianBlur(mDevice, from.mData, from.mRowBytes, kTileWidth, kTileHeight, to.mData, to.mRowBytes,
                               kTileWidth, kTileHeight, kFormat, sigma, sigma, /*repeatEdgePixels*/ true, direction,
                               /*linearize*/ true));
        return blurred;
    }

    VideoFrameRef Rotate(const VideoFrameRef& source, float degrees, float scale) const
    {
        VideoFrameRef rotated = NewFrame();
        const Buffer from(source), to(rotated);
        Check(ZV::Motion(mDevice, from.mData, from.mRowBytes, 0, 0, kTileWidth, kTileHeight, /*aspect*/ 1, 1, //
                         to.mData, to.mRowBytes, 0, 0, kTileWidth, kTileHeight, /*aspect*/ 1, 1, kFormat,
                         /*position*/ 0.5f, 0.5f, /*anchor*/ 0.5f, 0.5f, scale, scale, degrees, /*opacity*/ 1.0f,
                         QX_BlendMode_Normal, /*compositeOver*/ false, /*linearComposite*/ false, kQuality));
        return rotated;
    }

    VideoFrameRef Crop(const VideoFrameRef& source, const CRect& rect) const
    {
        VideoFrameRef cropped = NewFrame();
        Check(ZV::CopyFrameRect(source, rect, cropped, kTileBounds, kQuality));
        return cropped;
    }

    VideoFrameRef Dissolve(const VideoFrameRef& first, const VideoFrameRef& second) const
    {
        VideoFrameRef mixed = NewFrame();
        const Buffer a(first), b(second), to(mixed);
        Check(ZV::CrossDissolve(mDevice, a.mData, b.mData, to.mData, a.mRowBytes, b.mRowBytes, to.mRowBytes, kFormat,
                                kTileWidth, kTileHeight, /*dissolve*/ 0.5f, /*processInLinearColor*/ false));
        return mixed;
    }

    /// Lays the tiles over a backdrop that has their labels.
    VideoFrameRef LayOut(const Tiles& tiles) const
    {
        std::vector<std::string> labels;
        for (const auto& tile : tiles)
            labels.push_back(tile.first);
        VideoFrameRef sheet = Upload(DrawBackdrop(labels));

        const VideoFrameRef layer = NewFrame(sheet->GetBounds().Width(), sheet->GetBounds().Height());
        Check(ZUZ::InterfaceRef<RN::IVideoFrameClearable>(layer)->ClearToTransparentBlack());
        for (size_t i = 0; i < tiles.size(); ++i)
            Check(ZV::CopyFrameRect(tiles[i].second, kTileBounds, layer, PlaceOfTile(i), kQuality));
        Check(ZV::Composite(layer, sheet, sheet, /*opacity*/ 1.0f, QX_BlendMode_Normal));
        return sheet;
    }

    /// A host frame that the CPU can read.
    static VideoFrameRef ReadBack(const VideoFrameRef& source)
    {
        VideoFrameRef frame = Check(ZV::ReadBackFrame(source, kPictureFormat, source->GetBounds(), /*aspect*/ {},
                                                      kProgressive, kQuality, /*ignoreAlpha*/ false));
        const ZUZ::InterfaceRef<ZV::ICompletionEventVideoFrame> completion(frame);
        const ZV::EventPtr arrival = completion->GetCompletionEvent();
        arrival->Wait();

        const ZUZ::InterfaceRef<ZV::IHostVideoFrame> mapping(frame);
        mapping->MapHostMemory();
        const bool needsMapping = completion->GetDevice()->GetFramework() == ZV::kDeviceFramework_OpenCL;
        const ZV::EventPtr mapped = completion->GetCompletionEvent();
        mapped->Wait();
        if (arrival->HasFailed() || mapped->HasFailed() || (needsMapping && !mapping->IsHostMemoryMapped()))
            throw std::runtime_error("the picture did not come back from the device");
        return frame;
    }

private:
    VideoFrameRef NewFrame(int width = kTileWidth, int height = kTileHeight) const
    {
        VideoFrameRef frame;
        Check(ZV::CreateGPUVideoFrame(frame, mDevice, kFormat, width, height));
        return frame;
    }

    const ZV::DevicePtr mDevice;
    const ZV::ExclusiveAccess mAccess; ///< Whoever enqueues work holds the device.
};

void MakeContactSheet(const Studio& studio, const VideoFrameRef& picture)
{
    const VideoFrameRef original = studio.Time("upload and convert", [&] { return studio.Upload(picture); });

    // Read back in a GPU format, a frame is fitted to the size asked for and stays on the device.
    const VideoFrameRef base = studio.Time("fit", [&] {
        return Check(ZV::ReadBackFrame(original, kFormat, kTileBounds, {}, kProgressive, kQuality, false));
    });

    Tiles tiles = studio.Time("effects", [&] {
        const VideoFrameRef blurred = studio.Blur(base, 3.0f, QX_BlurDirection_Both);
        const VideoFrameRef zoomed = studio.Crop(base, {kTileWidth / 2, 0, kTileWidth, kTileHeight / 2});
        return Tiles{
            {"Picture", base},
            {"Gaussian blur", blurred},
            {"Horizontal blur", studio.Blur(base, 9.0f, QX_BlurDirection_Horizontal)},
            {"Glow", studio.Blend(blurred, base, QX_BlendMode_Screen)},
            {"Rotate", studio.Rotate(base, -12.0f, 0.72f)},
            {"Zoom", zoomed},
            {"Cross dissolve", studio.Dissolve(zoomed, base)},
        };
    });

    const Tiles blends = studio.Time("27 blend modes", [&] {
        const VideoFrameRef layer = studio.Upload(DrawLayer());
        Tiles made{{"Upper layer", layer}};
        for (const auto& [name, mode] : kBlendModes)
            made.emplace_back(name, studio.Blend(layer, base, mode));
        return made;
    });
    tiles.insert(tiles.end(), blends.begin(), blends.end());

    const VideoFrameRef sheet = studio.Time("lay out", [&] { return studio.LayOut(tiles); });
    SavePNG(studio.Time("read back", [&] { return Studio::ReadBack(sheet); }), kSheetFile);
}

/// Lists the devices, and returns the first that can do work.
ZV::DevicePtr ChooseDevice()
{
    ZV::DevicePtr chosen;
    for (unsigned i = 0; i < ZV::GetDeviceCount(); ++i) {
        const ZV::DevicePtr device = ZV::GetDevice(i);
        const bool isCUDA = device->GetFramework() == ZV::kDeviceFramework_CUDA;
        std::printf("Device %u: %s (%s)%s\n", i, device->GetInfo().mName.c_str(), isCUDA ? "CUDA" : "OpenCL",
                    device->HasContext() ? "" : ", not usable");
        if (!chosen && device->HasContext())
            chosen = device;
    }
    return chosen;
}

struct Library
{
    Library() { ZV::Initialize(/*useCUDA*/ true, /*useOpenCL*/ true, false, /*hostMode*/ false, nullptr, nullptr); }
    ~Library() { ZV::Terminate(); }
};

} // namespace

int main(int argumentCount, char** arguments)
try {
    if (argumentCount > 2)
        throw std::runtime_error("the only argument is a PNG file, and it may be left out");
    const VideoFrameRef picture = argumentCount == 2 ? LoadPNG(arguments[1]) : DrawTestChart();

    const Library library;
    const ZV::DevicePtr device = ChooseDevice();
    if (!device) {
        std::puts("There is no usable GPU.");
        return kExitNoDevice;
    }
    std::printf("Working on %s. A step's time includes loading its kernels.\n", device->GetInfo().mName.c_str());
    MakeContactSheet(Studio(device), picture);
    std::printf("Wrote %s\n", std::filesystem::absolute(kSheetFile).string().c_str());
    return EXIT_SUCCESS;
} catch (const std::exception& error) {
    std::fprintf(stderr, "Demo: %s\n", error.what());
    return EXIT_FAILURE;
}
