#include "Pictures.h"

#include <IB/HostVideoFrame.h>
#include <stb_easy_font.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace {

/// Red, green, blue and alpha, from 0 to 255.
using Colour = std::array<double, 4>;

constexpr Colour Hex(uint32_t rgb)
{
    return {1.0 * (rgb >> 16), 1.0 * (rgb >> 8 & 255), 1.0 * (rgb & 255), 255};
}

Colour Mix(Colour from, const Colour& to, double amount)
{
    for (size_t i = 0; i < from.size(); ++i)
        from[i] = std::lerp(from[i], to[i], std::clamp(amount, 0.0, 1.0));
    return from;
}

/// The colour at `position`, from 0 to 1, along evenly spaced stops.
Colour Gradient(const std::vector<uint32_t>& stops, double position)
{
    const double along = std::clamp(position, 0.0, 1.0) * (stops.size() - 1);
    const size_t index = std::min<size_t>(along, stops.size() - 2);
    return Mix(Hex(stops[index]), Hex(stops[index + 1]), along - index);
}

/// A frame's pixels, with row 0 at the top.
class Canvas
{
public:
    explicit Canvas(RN::VideoFrameRef frame)
        : mFrame(std::move(frame)), mBounds(mFrame->GetBounds()),
          mPixels(static_cast<uint8_t*>(ZUZ::InterfaceRef<IB::IVideoFrameMemoryAccess>(mFrame)->GetPixelData()))
    {}

    Canvas(int width, int height) : Canvas(NewFrame(width, height)) {}

    /// Blue, green, red and alpha.
    uint8_t* At(int x, int y) const { return mPixels + 4 * (int64_t{mBounds.Height() - 1 - y} * mBounds.Width() + x); }

    template <typename ColourAt>
    void Paint(const CRect& rect, ColourAt colourAt) const
    {
        for (int y = rect.mTop; y < std::min(rect.mBottom, mBounds.mBottom); ++y) {
            for (int x = rect.mLeft; x < std::min(rect.mRight, mBounds.mRight); ++x) {
                auto [red, green, blue, alpha] = Colour(colourAt(x, y));
                std::ranges::transform(Colour{blue, green, red, alpha}, At(x, y),
                                       [](double value) { return static_cast<uint8_t>(std::lround(value)); });
            }
        }
    }

    void Write(std::string text, int left, int top, int size, const Colour& colour) const
    {
        struct Corner
        {
            float mX, mY, mUnused[2];
        };
        constexpr size_t kMostStrokesInLetter = 16;
        std::vector<std::array<Corner, 4>> strokes(text.size() * kMostStrokesInLetter);
        strokes.resize(
            stb_easy_font_print(0, 0, text.data(), nullptr, strokes.data(), strokes.size() * sizeof(strokes[0])));
        const auto place = [&](int origin, float offset) { return origin + static_cast<int>(offset) * size; };
        for (const auto& stroke : strokes) {
            Paint({place(left, stroke[0].mX), place(top, stroke[0].mY), place(left, stroke[2].mX),
                   place(top, stroke[2].mY)},
                  [&](int, int) { return colour; });
        }
    }

    const RN::VideoFrameRef mFrame;
    const CRect mBounds;

private:
    static RN::VideoFrameRef NewFrame(int width, int height)
    {
        RN::VideoFrameRef frame = IB::CreateHostVideoFrame(kPictureFormat, width, height);
        if (!frame)
            throw std::runtime_error("out of memory");
        return frame;
    }

    uint8_t* const mPixels;
};

template <typename ColourAt>
RN::VideoFrameRef Draw(int width, int height, ColourAt colourAt)
{
    const Canvas canvas(width, height);
    canvas.Paint(canvas.mBounds, colourAt);
    return canvas.mFrame;
}

/// A sunset over three ridges, then colour bars and a ramp of greys. Both coordinates run from 0 to 1.
Colour TestChartAt(double x, double y)
{
    constexpr uint32_t kBars[] = {0xe8e8e8, 0xf2d03b, 0x35c9d6, 0x3fbf5a, 0xd247b8, 0xe0413a, 0x3558d8, 0x181818};
    if (y > 0.93)
        return Gradient({0x000000, 0xffffff}, x);
    if (y > 0.84)
        return Hex(kBars[static_cast<size_t>(x * std::size(kBars))]);

    Colour colour = Gradient({0x1d3a8a, 0x6a55b5, 0xee7490, 0xffc46b}, y / 0.6);
    const double fromSun = std::hypot((x - 0.76) * kTileWidth / kTileHeight, y - 0.32);
    colour = Mix(colour, Hex(0xffe3a3), fromSun < 0.12 ? 1.0 : 0.7 * std::exp(9 * (0.12 - fromSun)));
    colour = Mix(colour, Hex(0xfffbea), fromSun < 0.12);
    double depth = 0;
    for (const uint32_t ridge : {0xa4548f, 0x59407f, 0x1c2850}) {
        const auto peaks = [&](double count) { return std::abs(std::remainder(x * count + 0.37 * depth, 1.0)); };
        const double crest = 0.36 + 0.13 * depth + 0.3 * peaks(2.3 - 0.4 * depth) + 0.07 * peaks(7.1 + depth);
        if (y > crest)
            colour = Mix(Hex(ridge), Hex(0xf7a583), (y - crest) * (1.4 - 0.6 * depth));
        ++depth;
    }
    return colour;
}

constexpr int kColumns = 7;
constexpr int kMargin = 28;
constexpr int kGap = 12;
constexpr int kTitleHeight = 52;
constexpr int kHeadingHeight = 32;
constexpr int kLabelHeight = 38;

} // namespace

RN::VideoFrameRef LoadPNG(const char* path)
{
    int width = 0, height = 0;
    errno = 0;
    const std::unique_ptr<uint8_t, void (*)(void*)> pixels(stbi_load(path, &width, &height, nullptr, 4),
                                                           stbi_image_free);
    if (!pixels) {
        throw std::runtime_error(std::string("cannot read ") + path + ": " +
                                 (errno ? std::strerror(errno) : "not a PNG picture, or a damaged one"));
    }
    return Draw(width, height, [&](int x, int y) {
        Colour colour;
        std::copy_n(pixels.get() + 4 * (int64_t{y} * width + x), 4, colour.begin());
        return colour;
    });
}

void SavePNG(const RN::VideoFrameRef& frame, const char* path)
{
    const Canvas canvas(frame);
    const int width = canvas.mBounds.Width(), height = canvas.mBounds.Height();
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels.insert(pixels.end(), {canvas.At(x, y)[2], canvas.At(x, y)[1], canvas.At(x, y)[0]});
    }
    if (!stbi_write_png(path, width, height, 3, pixels.data(), 3 * width))
        throw std::runtime_error(std::string("cannot write ") + path + ": " + std::strerror(errno));
}

RN::VideoFrameRef DrawTestChart()
{
    constexpr int kWidth = 4 * kTileWidth, kHeight = 4 * kTileHeight;
    return Draw(kWidth, kHeight, [](int x, int y) { return TestChartAt((x + 0.5) / kWidth, (y + 0.5) / kHeight); });
}

RN::VideoFrameRef DrawLayer()
{
    constexpr double kRadius = 0.44 * kTileHeight;
    return Draw(kTileWidth, kTileHeight, [](int column, int row) {
        const double x = column - 0.42 * kTileWidth, y = row + 0.5 - 0.5 * kTileHeight;
        const double distance = std::hypot(x, y) / kRadius;
        const Colour hue = Gradient({0x22d3ee, 0x3b5bfd, 0xe838e0, 0xff3b3b, 0xffe01b, 0x2fe05a, 0x22d3ee},
                                    0.5 + std::atan2(y, x) / (2 * std::numbers::pi));
        Colour colour = Mix(Mix(Hex(0xffffff), hue, distance / 0.65), Hex(0x000000), 1.4 * (distance - 0.7));
        colour[3] = 230 * std::clamp((1 - distance) * kRadius, 0.0, 1.0);
        return colour;
    });
}

CRect PlaceOfTile(size_t index)
{
    const int row = static_cast<int>(index / kColumns);
    const int left = kMargin + static_cast<int>(index % kColumns) * (kTileWidth + kGap);
    const int top = kMargin + kTitleHeight + (row == 0 ? 1 : 2) * kHeadingHeight + row * (kTileHeight + kLabelHeight);
    return {left, top, left + kTileWidth, top + kTileHeight};
}

RN::VideoFrameRef DrawBackdrop(const std::vector<std::string>& labels)
{
    const Canvas sheet(Draw(PlaceOfTile(kColumns - 1).mRight + kMargin,
                            PlaceOfTile(labels.size() - 1).mBottom + kLabelHeight + kGap,
                            [](int, int) { return Hex(0x14161c); }));
    sheet.Write("Zuraver", kMargin, kMargin, 4, Hex(0xffffff));
    sheet.Write("One GPU layer over CUDA and OpenCL", PlaceOfTile(1).mLeft, kMargin + 14, 2, Hex(0x7d8699));
    sheet.Write("EFFECTS", kMargin, PlaceOfTile(0).mTop - 2 * kGap, 2, Hex(0xffb35c));
    sheet.Write("BLEND MODES", kMargin, PlaceOfTile(kColumns).mTop - 2 * kGap, 2, Hex(0xffb35c));
    for (size_t i = 0; i < labels.size(); ++i) {
        const CRect place = PlaceOfTile(i);
        sheet.Paint(place, [&](int x, int y) {
            constexpr int kSquare = 11;
            return Hex(((x - place.mLeft) / kSquare + (y - place.mTop) / kSquare) % 2 ? 0x242833 : 0x2f3442);
        });
        sheet.Write(labels[i], place.mLeft, place.mBottom + kGap / 2, 2, Hex(0xc3c9d6));
    }
    return sheet.mFrame;
}
