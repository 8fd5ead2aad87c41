/*
 * Checks Motion, which scales, turns and moves a picture into another and can composite it there,
 * and Scale, which resizes. A Move bundles Motion's parameters; the fixture turns it into a call,
 * on raw buffers or with pictures uploaded and read back. Motion takes different routes depending
 * on quality, scale, rotation and offset, so many tests repeat one scene on several of them.
 * Expected pictures come from an inverse mapping in doubles or from coverage worked out by hand.
 * The last tests deal with shortcuts, refused input, texture limits and the reuse of scratch
 * memory.
 */
#include "Fixtures.h"
#include "Picture.h"

#include <moxmediatypes/PixelFormats.h>

#include <climits>
#include <cmath>
#include <complex>
#include <numbers>

namespace ZV::Testing {
namespace {

using namespace moxmediatypes;

/// With y growing downward, a factor of e^(i angle) turns clockwise.
using Point = std::complex<double>;

// Translucent and different in each colour, so that it can be told from a pixel that was cleared
// or drawn.
constexpr Pixel kBackground{0.25f, 0.5f, 0.75f, 0.5f};
constexpr Pixel kWhite{1, 1, 1, 1};
constexpr Pixel kClear{};

struct Pair
{
    float mX, mY;
};

/// Each rectangle reaches from its origin to the far corner of its picture.
struct Move
{
    // The tables below fill these fields by position, so a new field belongs at the end: one put
    // in between would shift the values after it.
    const char* mWhat = "";
    // Qualities below High take a single pass. High and Max choose a route by what the move needs.
    RenderQuality mQuality = kRenderQuality_High;
    Pair mScale{1, 1};
    // Clockwise.
    float mDegrees = 0;
    // Where the anchor lands, as a fraction of the destination rectangle.
    Pair mPosition{0.5f, 0.5f};
    // The point of the source that is pinned to the position, as a fraction of its rectangle.
    // Scaling and turning happen around it.
    Pair mAnchor{0.5f, 0.5f};
    std::array<int, 2> mSourceOrigin{};
    std::array<int, 2> mDestinationOrigin{};
    // The width of a pixel relative to its height, as a numerator and a denominator.
    std::array<int, 2> mSourceAspect{1, 1};
    std::array<int, 2> mDestinationAspect{1, 1};
    float mOpacity = 1;
    // Matters only together with mOver; a move that replaces the destination has nothing to blend
    // with.
    QX_BlendMode mMode = QX_BlendMode_Normal;
    bool mOver = false;
    // Asks for compositing in linear light. Shrinking averages in linear light without it.
    bool mLinear = false;
};

struct Size
{
    int mWidth, mHeight;
};

// The sizes differ in both directions, so a mix-up of source and destination, or of width and
// height, shows in the result.
constexpr Size kSourceSize{41, 35};
constexpr Size kDestinationSize{45, 37};

/// Every route, and every way to prepare the source, from kSourceSize to kDestinationSize.
const Move kRoutes[] = {
    {"nearest", kRenderQuality_Draft, {1.1f, 0.9f}, 31},
    {"bilinear", kRenderQuality_Low, {1.3f, 0.8f}, -20, {0.47f, 0.52f}},
    {"bilinear, offset and anamorphic",
     kRenderQuality_Medium,
     {0.9f, 1},
     100,
     {0.4f, 0.5f},
     {0.45f, 0.4f},
     {3, 2},
     {5, 4},
     {4, 3},
     {10, 11}},
    {"whole pixels", kRenderQuality_Max, {1, 1}, 0, {0, 0}, {0, 0}, {1, 0}, {3, 2}},
    {"rows enlarged", kRenderQuality_High, {1.37f, 1}, 0, {0.48f, 0.5f}},
    {"rows shrunk", kRenderQuality_High, {0.7f, 1}},
    {"rows of wide pixels", kRenderQuality_High, {1, 1}, 0, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {}, {3, 2}},
    {"half a pixel down", kRenderQuality_High, {1, 1}, 0, {0.5f, 19.0f / 37}},
    {"turned", kRenderQuality_High, {1.2f, 1.1f}, 30},
    {"columns shrunk", kRenderQuality_High, {1, 0.6f}},
    {"shrunk after a hundred turns", kRenderQuality_Max, {0.6f, 0.7f}, 36000 + 200},
    {"turned, offset and anamorphic",
     kRenderQuality_High,
     {0.9f, 1},
     100,
     {0.4f, 0.5f},
     {0.45f, 0.4f},
     {3, 2},
     {5, 4},
     {4, 3},
     {10, 11}},
};

Point Pivot(Size size, std::array<int, 2> origin, Pair fraction)
{
    // The fraction is taken of what lies between the origin and the far corner. For the route
    // "half a pixel down" the position is 19/37 of 37, or 19, and the anchor half of 35, or 17.5:
    // a shift of 1.5 pixels.
    return {origin[0] + (size.mWidth - origin[0]) * static_cast<double>(fraction.mX),
            origin[1] + (size.mHeight - origin[1]) * static_cast<double>(fraction.mY)};
}

/// The point of the source that a route of kRoutes shows at `point`, in exact arithmetic.
Point ShownAt(const Move& move, Point point)
{
    // Undoes the move step by step, from the destination back to the source.
    point -= Pivot(kDestinationSize, move.mDestinationOrigin, move.mPosition);
    // The rotation has to be undone in square pixels, so the horizontal distance is stretched
    // first: with an aspect of 10:11, 11 pixels are as wide as 10 are high.
    point.real(point.real() * move.mDestinationAspect[0] / move.mDestinationAspect[1]);
    point /= std::polar(1.0, static_cast<double>(move.mDegrees) * std::numbers::pi / 180);
    // Back to the source's own pixels, then the scale is undone. The scale applies along the axes
    // of the source, so this has to follow the turn.
    point = {point.real() * move.mSourceAspect[1] / move.mSourceAspect[0] / static_cast<double>(move.mScale.mX),
             point.imag() / static_cast<double>(move.mScale.mY)};
    return point + Pivot(kSourceSize, move.mSourceOrigin, move.mAnchor);
}

Point Centre(int x, int y)
{
    return {x + 0.5, y + 0.5};
}

/// A shift by a fifth of a pixel changes it by more than the tests allow.
Pixel Waves(Point point)
{
    const auto wave = [&](double x, double y, double phase) {
        // Values stay between 0.35 and 0.85: nothing clips, and alpha is large enough to divide
        // by. The steepest slope is 0.25 * 0.13 = 0.0325 per pixel, so a fifth of a pixel makes
        // 0.0065, against a tolerance of 0.005.
        return static_cast<float>(0.6 + 0.25 * std::sin(x * point.real() + y * point.imag() + phase));
    };
    return {wave(0.13, 0, 0), wave(0, 0.13, 1), wave(0.08, -0.09, 2), wave(0.03, 0.02, 0)};
}

Picture Sample(Size size, const std::function<Pixel(Point)>& scene)
{
    return Picture(size.mWidth, size.mHeight, [&](int x, int y) { return scene(Centre(x, y)); });
}

Point CentroidOfAlpha(const Picture& picture)
{
    Point moment;
    double mass = 0;
    for (int y = 0; y < picture.mHeight; ++y) {
        for (int x = 0; x < picture.mWidth; ++x) {
            moment += Centre(x, y) * static_cast<double>(picture.At(x, y)[3]);
            mass += static_cast<double>(picture.At(x, y)[3]);
        }
    }
    // The picture must hold some alpha, or this divides by zero.
    return moment / mass;
}

Picture WhiteWithAlphas(const std::vector<float>& alphas)
{
    return Picture(static_cast<int>(alphas.size()), 1, [&](int x, int) {
        // Where nothing is visible the colour is expected to be zero as well.
        return alphas[x] > 0 ? Pixel{1, 1, 1, alphas[x]} : kClear;
    });
}

class MotionTest : public DeviceTest
{
protected:
    Result Call(const Move& move, const void* source, int sourceRowBytes, Size from, void* destination,
                int destinationRowBytes, Size to, PixelFormat format = kFloat) const
    {
        const auto [sourceX, sourceY] = move.mSourceOrigin;
        const auto [destinationX, destinationY] = move.mDestinationOrigin;
        // Motion wants the size of a rectangle, while a Move gives its origin, hence the
        // subtractions. An origin equal to the size makes an empty rectangle.
        return Motion(mDevice, source, sourceRowBytes, sourceX, sourceY, from.mWidth - sourceX, from.mHeight - sourceY,
                      move.mSourceAspect[0], move.mSourceAspect[1], destination, destinationRowBytes, destinationX,
                      destinationY, to.mWidth - destinationX, to.mHeight - destinationY, move.mDestinationAspect[0],
                      move.mDestinationAspect[1], format, move.mPosition.mX, move.mPosition.mY, move.mAnchor.mX,
                      move.mAnchor.mY, move.mScale.mX, move.mScale.mY, move.mDegrees, move.mOpacity, move.mMode,
                      move.mOver, move.mLinear, move.mQuality);
    }

    Picture Draw(const Move& move, const Picture& picture, const Picture& background, PixelFormat format = kFloat) const
    {
        const DevicePicture source(mDevice, picture, format, 2);
        const DevicePicture destination(mDevice, background, format, 1);
        // A failed call is reported with the name of the move, and the destination is read all the
        // same.
        EXPECT_EQ(Call(move, source.Get(), source.RowBytes(), {picture.mWidth, picture.mHeight}, destination.Get(),
                       destination.RowBytes(), {background.mWidth, background.mHeight}, format),
                  kResult_Success)
            << move.mWhat;
        return destination.Read();
    }
};

TEST_F(MotionTest, TransformsASmoothPictureExactlyOnEveryRoute)
{
    const Picture source = Sample(kSourceSize, Waves);
    const Picture background(kDestinationSize.mWidth, kDestinationSize.mHeight, kBackground);
    for (const Move& move : kRoutes) {
        // A single pass leaves pixels outside the drawn picture alone; the other routes clear
        // them. Comparing with a std::string compares the text and not the pointers.
        const bool isSinglePass = move.mQuality < kRenderQuality_High || move.mWhat == std::string("whole pixels");
        for (const auto format : kFloatAndHalf) {
            const Picture actual = Draw(move, source, background, format);
            int insideCount = 0;
            // The rim, where the filters reach beyond the source, is taken as it came.
            const Picture expected(actual.mWidth, actual.mHeight, [&](int x, int y) {
                // Pixels before the destination's origin are outside the rectangle and keep the
                // background on both kinds of route.
                if (x < move.mDestinationOrigin[0] || y < move.mDestinationOrigin[1])
                    return kBackground;
                const Point shown = ShownAt(move, Centre(x, y));
                // How far the point lies inside the source, measured from the nearest edge. It is
                // negative outside.
                const double depth = std::min({shown.real(), kSourceSize.mWidth - shown.real(), shown.imag(),
                                               kSourceSize.mHeight - shown.imag()});
                // From 4 pixels inside to 1 outside, the actual value stands in for the expected
                // one and so matches itself. Further out the pixel must be background or clear.
                if (depth < 4)
                    return depth > -1 ? actual.At(x, y) : isSinglePass ? kBackground : kClear;
                ++insideCount;
                if (move.mQuality != kRenderQuality_Draft)
                    return Waves(shown);
                // The conversion cuts off the fraction, which finds the pixel that contains the
                // point, since the depth check above leaves only positive coordinates.
                const Point nearest = Centre(static_cast<int>(shown.real()), static_cast<int>(shown.imag()));
                // Within a thousandth of a pixel of a boundary, rounding in floats may pick either
                // neighbour, so such a pixel is not judged.
                const bool isTie =
                    std::max(std::abs((shown - nearest).real()), std::abs((shown - nearest).imag())) > 0.499;
                return isTie ? actual.At(x, y) : Waves(nearest);
            });
            // The destination has 45 * 37 = 1665 pixels. Without this check a mapping that put
            // nearly all of them in the rim would pass unnoticed.
            EXPECT_GT(insideCount, 300) << move.mWhat;
            EXPECT_TRUE(PicturesMatch(actual, expected, 5e-3f)) << move.mWhat << " in " << format.BitsPerChannel();
        }
    }
}

TEST_F(MotionTest, PutsASpotWhereItBelongsOnEveryRoute)
{
    const Point spot{19.3, 17.8};
    const Picture source = Sample(kSourceSize, [&](Point point) {
        // std::norm is the squared distance, so this is a Gaussian with a variance of 10. It fades
        // out well before the edges of the source.
        return Pixel{1, 1, 1, static_cast<float>(0.8 * std::exp(-std::norm(point - spot) / 20))};
    });
    for (const Move& move : kRoutes) {
        // Drawn on an empty picture, as the alpha of a background would pull the centroid away.
        const Picture actual = Draw(move, source, Picture(kDestinationSize.mWidth, kDestinationSize.mHeight));
        // A move of this kind takes centroids to centroids. Mapping the drawn one back must
        // therefore hit the spot, here to within a hundredth of a source pixel.
        EXPECT_LT(std::abs(ShownAt(move, CentroidOfAlpha(actual)) - spot), 0.01) << move.mWhat;
    }
}

TEST_F(MotionTest, CompositesAsIfItHadDrawnFirst)
{
    const Picture source = Sample({9, 7}, Waves);
    // Multiplying by a complex number turns and stretches the waves, which gives a background
    // unlike the source.
    const Picture background = Sample({11, 9}, [](Point point) { return Waves(point * Point(2, 3)); });
    const Move moves[] = {{"one pass", kRenderQuality_Low, {1, 1}, 25},
                          {"rows", kRenderQuality_High, {0.8f, 1}},
                          {"turned", kRenderQuality_High, {1, 1}, 25}};
    const std::pair<QX_BlendMode, bool> modes[] = {
        {QX_BlendMode_Normal, false}, {QX_BlendMode_Normal, true}, {QX_BlendMode_Multiply, false}};
    // A copy, because the loop below changes the compositing fields.
    for (Move move : moves) {
        // Drawn before those fields are set, so without compositing and at full opacity. It is the
        // foreground for the separate Composite call that gives the expected picture.
        const DevicePicture drawn(mDevice, Draw(move, source, Picture(11, 9)));
        for (const auto& [mode, linear] : modes) {
            const DevicePicture expected(mDevice, background);
            ASSERT_EQ(Composite(mDevice, drawn.Get(), drawn.RowBytes(), expected.Get(), expected.RowBytes(),
                                expected.Get(), expected.RowBytes(), kFloat, 11, 9, 0.7f, mode, linear, false),
                      kResult_Success);
            move.mOver = true;
            move.mOpacity = 0.7f;
            move.mMode = mode;
            move.mLinear = linear;
            EXPECT_TRUE(PicturesMatch(Draw(move, source, background), expected.Read(), 1e-4f))
                << move.mWhat << ", mode " << mode << ", linear " << linear;
        }
    }
}

// Opacities run from 0 to 1. Compositing at none leaves the destination exactly as it was, as Composite does.
TEST_F(MotionTest, HoldsTheOpacityBetween0And1)
{
    const Picture noise = Picture::Noise(9, 7);
    const Picture background = Picture::Noise(11, 9, 2);
    const Move moves[] = {{"one pass", kRenderQuality_Low, {1, 1}, 25},
                          {"whole pixels", kRenderQuality_Max, {1, 1}, 0, {0, 0}, {0, 0}},
                          {"rows", kRenderQuality_High, {0.8f, 1}},
                          {"turned", kRenderQuality_High, {1, 1}, 25}};
    for (Move move : moves) {
        move.mOver = true;
        // Negative opacities count as 0.
        for (const float opacity : {0.0f, -0.01f, -1.0f}) {
            for (const bool linear : {false, true}) {
                move.mOpacity = opacity;
                move.mLinear = linear;
                EXPECT_TRUE(PicturesMatch(Draw(move, noise, background), background))
                    << move.mWhat << " at " << opacity << ", linear " << linear;
            }
        }
    }

    // An opaque picture moved by whole pixels covers what it lands on, at full opacity and beyond.
    const Picture white(3, 2, kWhite);
    // 0.6 of the destination's 5 pixels is a shift of 3. The 3-pixel picture then starts at column
    // 3, and its last column falls outside.
    const Move shift{.mQuality = kRenderQuality_Low, .mPosition = {0.6f, 0}, .mAnchor = {0, 0}};
    const Picture expected(5, 2, [](int x, int) { return x < 3 ? kBackground : kWhite; });
    for (const bool over : {false, true}) {
        Move beyond = shift;
        // Counts as 1. If it were used as it is, the alpha would come out as 2.
        beyond.mOpacity = 2;
        beyond.mOver = over;
        EXPECT_TRUE(PicturesMatch(Draw(beyond, white, Picture(5, 2, kBackground)), expected)) << "over " << over;
    }
}

TEST_F(MotionTest, DrawsHandWorkedEdges)
{
    const Picture white(2, 1, kWhite);
    const Picture background(5, 1, kBackground);
    const auto at = [](float left, RenderQuality quality) {
        // With the anchor at the source's left end, that end lands exactly at `left` in a
        // destination of 5 pixels.
        return Move{.mQuality = quality, .mPosition = {left / 5, 0}, .mAnchor = {0, 0}};
    };

    // The picture covers 0.9 to 2.9: a tenth of pixel 0, the whole of pixel 1 and nine tenths of
    // pixel 2. A single pass leaves the pixels that it does not reach as background, hence the
    // next line.
    Picture expected = WhiteWithAlphas({0.1f, 1, 0.9f, 0, 0});
    expected.At(3, 0) = expected.At(4, 0) = kBackground;
    EXPECT_TRUE(PicturesMatch(Draw(at(0.9f, kRenderQuality_Low), white, background), expected, 1e-5f));

    // The rows route covers pixels in part, as does the route that an offset sends the same move to.
    const Picture covered = WhiteWithAlphas({0.25f, 1, 0.75f, 0, 0});
    Move move = at(0.75f, kRenderQuality_High);
    EXPECT_TRUE(PicturesMatch(Draw(move, white, background), covered, 1e-5f));
    // The origin moves the anchor one pixel into the source but does not hide the pixel before it.
    // With the position one pixel further right as well, the picture lies where it did.
    move.mSourceOrigin = {1, 0};
    move.mPosition.mX = 1.75f / 5;
    EXPECT_TRUE(PicturesMatch(Draw(move, white, background), covered, 1e-5f));

    // Half way between two pixels the cubic's weights are -0.075 and 0.575. The picture starts half way into the first.
    const Picture step = WhiteWithAlphas({0.2f, 0.2f, 0.2f, 0.6f, 0.6f});
    // Pixel 2 falls half way between source pixels 1 and 2: 0.575 * (0.2 + 0.2) - 0.075 * (0.2 +
    // 0.6) = 0.17. Pixel 4 needs a source pixel beyond the end, where the edge repeats: 0.575 *
    // 1.2 - 0.075 * 0.8 = 0.63. Pixel 0 is half covered, so its 0.2 becomes 0.1.
    const Picture ringing = WhiteWithAlphas({0.1f, 0.2f, 0.17f, 0.4f, 0.63f});
    EXPECT_TRUE(PicturesMatch(Draw(at(0.5f, kRenderQuality_High), step, background), ringing, 1e-5f));
}

// The best qualities must not look worse than Medium: the ends of a row moved by a fraction of a pixel cover the pixels
// that they cross in part, on the rows route as on the others.
TEST_F(MotionTest, CoversThePixelsAtTheEndsOfAMovedRowInProportion)
{
    constexpr Pixel kColour{0.2f, 0.4f, 0.6f, 1};
    constexpr int kBarWidth = 4;
    constexpr Size kRow{8, 1};
    // On the turned route the top and bottom edges give up a little coverage.
    constexpr float kTolerance = 1e-3f;
    const Picture bar(kBarWidth, 1, kColour);
    const struct
    {
        float mLeft;
        float mScale;
        // A left end of 1.75 with a scale of 1.25 makes a bar 5 pixels long, up to 6.75. It covers
        // a quarter of pixel 1, pixels 2 to 5 whole, and three quarters of pixel 6.
        std::vector<float> mAlphas; ///< The share of each pixel in [left, left + 4 scale).
    } cases[] = {
        {2.25f, 1, {0, 0, 0.75f, 1, 1, 1, 0.25f, 0}},     {2.5f, 1, {0, 0, 0.5f, 1, 1, 1, 0.5f, 0}},
        {2.75f, 1, {0, 0, 0.25f, 1, 1, 1, 0.75f, 0}},     {0.6f, 1, {0.4f, 1, 1, 1, 0.6f, 0, 0, 0}},
        {1.75f, 1.25f, {0, 0.25f, 1, 1, 1, 1, 0.75f, 0}}, {2.1f, 0.7f, {0, 0, 0.9f, 1, 0.9f, 0, 0, 0}},
    };
    for (const auto& test : cases) {
        const Picture expected(kRow.mWidth, kRow.mHeight, [&](int x, int) {
            const float alpha = test.mAlphas[x];
            // Partial coverage lowers alpha and leaves the colour as it is, so a blend with black
            // at the ends would fail.
            return alpha > 0 ? Pixel{kColour[0], kColour[1], kColour[2], alpha} : kClear;
        });
        Move move{.mScale = {test.mScale, 1}, .mPosition = {test.mLeft / kRow.mWidth, 0.5f}, .mAnchor = {0, 0.5f}};
        std::vector<std::pair<std::string, Move>> routes;
        for (const auto quality : {kRenderQuality_High, kRenderQuality_Max}) {
            move.mQuality = quality;
            routes.emplace_back("rows", move);
            // Enough of a turn to leave the rows route, yet over 8 pixels it shifts nothing by
            // more than about 0.00014 of a pixel.
            move.mDegrees = 0.001f;
            routes.emplace_back("turned", move);
            // Reset, so that the next quality starts with the rows route again and the single pass
            // below is not turned.
            move.mDegrees = 0;
        }
        // The single pass fades over a source pixel rather than a destination pixel.
        if (test.mScale == 1) {
            move.mQuality = kRenderQuality_Medium;
            routes.emplace_back("one pass", move);
        }
        for (const auto& [route, routeMove] : routes) {
            EXPECT_TRUE(PicturesMatch(Draw(routeMove, bar, Picture(kRow.mWidth, kRow.mHeight)), expected, kTolerance))
                << route << " at quality " << routeMove.mQuality << ", from " << test.mLeft << " scaled by "
                << test.mScale;
        }
    }
}

// A picture shrunk to less than a pixel covers that pixel by its area, however small: a zoom out to a point fades it
// out rather than leaving a bright dot.
TEST_F(MotionTest, CoversAPictureNarrowerThanAPixelByItsArea)
{
    constexpr Size kSize{25, 3};
    const Picture opaque(kSize.mWidth, kSize.mHeight, {0.2f, 0.4f, 0.6f, 1});
    // At these scales the 25 columns shrink to 0.1, 0.25 and 0.5 of a pixel.
    for (const float scale : {0.004f, 0.01f, 0.02f}) {
        const struct
        {
            const char* mWhat;
            Move mMove;
            // The sum of alpha over the destination should equal this. At a scale of 0.004 it is
            // 0.1 * 3 = 0.3 for the rows and 0.1 * 0.012 = 0.0012 for the point.
            double mArea; ///< In destination pixels.
        } cases[] = {
            {"rows", {.mScale = {scale, 1}}, kSize.mWidth * scale * kSize.mHeight},
            {"turned rows", {.mScale = {scale, 1}, .mDegrees = 0.001f}, kSize.mWidth * scale * kSize.mHeight},
            {"point", {.mScale = {scale, scale}}, kSize.mWidth * scale * kSize.mHeight * scale},
        };
        for (const auto& [what, move, area] : cases) {
            for (const auto quality : {kRenderQuality_High, kRenderQuality_Max}) {
                Move atQuality = move;
                atQuality.mQuality = quality;
                const Picture drawn = Draw(atQuality, opaque, Picture(kSize.mWidth, kSize.mHeight));
                double alpha = 0;
                for (const Pixel& pixel : drawn.mPixels)
                    alpha += static_cast<double>(pixel[3]);
                // Relative to the area, since a fixed tolerance would accept a point that vanished
                // altogether.
                EXPECT_NEAR(alpha, area, 1e-3 * area) << what << " scaled by " << scale << " at quality " << quality;
            }
        }
    }
}

// A row shrunk by 2e-10 lies 0.45 of a pixel beside the centre of the pixel that holds its right end: the source
// position of that centre is beyond the range of an int, and the pixel must still show the right end's colour.
TEST_F(MotionTest, ShowsTheNearEndOfARowShrunkBeyondTheRangeOfIntegers)
{
    constexpr int kWidth = 8000;
    constexpr Pixel kBlack{0, 0, 0, 1};
    // The halves have different colours, so a source position that wrapped round or ended up at
    // the wrong end would show blue where red belongs.
    const Picture halves(kWidth, 1, [](int x, int) { return x < kWidth / 2 ? Pixel{0, 0, 1, 1} : Pixel{1, 0, 0, 1}; });
    // Scaled by 1e-4, with pixels 5e5 times as wide, the row spans 1.6e-6 pixels. Linear light keeps that visible.
    const Move move{.mScale = {1e-4f, 1},
                    .mPosition = {0.05f / 3, 0.5f},
                    .mAnchor = {1, 0.5f},
                    .mDestinationAspect = {500000, 1},
                    .mOver = true,
                    .mLinear = true};
    Picture expected(3, 1, kBlack);
    // The anchor puts the right end at 0.05, so the centre of pixel 0 is 0.45 beyond it, or 0.45 /
    // 2e-10 = 2.25e9 source pixels, more than the 2.147e9 that an int holds. The red that shows is
    // the share of the pixel covered, 8000 * 2e-10 = 1.6e-6, converted from linear light.
    expected.At(0, 0)[0] = FromLinear(kWidth * 2e-10);
    EXPECT_TRUE(PicturesMatch(Draw(move, halves, Picture(3, 1, kBlack)), expected, 1e-3f));
}

TEST_F(MotionTest, MovesByWholePixelsWithoutChangingAny)
{
    // In floats, 100 times 0.53 is a little less than 53.
    const Move move{.mPosition = {0.53f, 0}, .mAnchor = {0, 0}};
    const Picture noise = Picture::Noise(100, 2);
    const auto expected = [&](const Picture& background) {
        // The shift must be recognised as a whole 53 pixels. Columns before it keep the
        // background, and the rest are copies.
        return Picture(100, 2, [&](int x, int y) { return x < 53 ? background.At(x, y) : noise.At(x - 53, y); });
    };
    const Picture background(100, 2, kBackground);
    EXPECT_TRUE(PicturesMatch(Draw(move, noise, background), expected(background)));

    const DevicePicture both(mDevice, noise);
    // Source and destination are one buffer here. Columns 0 to 46 are read and 53 to 99 written,
    // so the first 53 must still hold the noise.
    ASSERT_EQ(Call(move, both.Get(), both.RowBytes(), {100, 2}, both.Get(), both.RowBytes(), {100, 2}),
              kResult_Success);
    EXPECT_TRUE(PicturesMatch(both.Read(), expected(noise)));
}

TEST_F(MotionTest, ResizingKeepsAFlatPictureFlatToItsEdgesWhicheverRouteRanBefore)
{
    const Pixel colour{0.25f, 0.5f, 0.75f, 1};
    // Enlarged both ways, enlarged along the rows only, shrunk, grown from a single pixel, and
    // shrunk to one.
    const std::pair<Size, Size> cases[] = {
        {{8, 6}, {16, 12}}, {{8, 6}, {16, 6}}, {{8, 6}, {4, 3}}, {{1, 1}, {3, 2}}, {{9, 5}, {1, 1}}};
    for (const auto format : kFloatAndHalf) {
        for (const auto& [from, to] : cases) {
            const DevicePicture source(mDevice, Picture(from.mWidth, from.mHeight, colour), format);
            const DevicePicture destination(mDevice, Picture(to.mWidth, to.mHeight), format);
            // The second High run follows a Draft run in the same context, so settings left behind
            // by the other route would show. The Draft result itself is not compared.
            for (const auto quality : {kRenderQuality_High, kRenderQuality_Draft, kRenderQuality_High}) {
                ASSERT_EQ(Scale(mDevice, source.Get(), source.RowBytes(), from.mWidth, from.mHeight, destination.Get(),
                                destination.RowBytes(), to.mWidth, to.mHeight, format,
                                static_cast<float>(to.mWidth) / static_cast<float>(from.mWidth),
                                static_cast<float>(to.mHeight) / static_cast<float>(from.mHeight), quality, false),
                          kResult_Success);
                if (quality == kRenderQuality_High) {
                    EXPECT_TRUE(PicturesMatch(destination.Read(), Picture(to.mWidth, to.mHeight, colour), 2e-3f))
                        << to.mWidth << "x" << to.mHeight << " in " << format.BitsPerChannel();
                }
            }
        }
    }
}

TEST_F(MotionTest, ShrinkingAveragesFineDetailInLinearLight)
{
    const Picture chequers(33, 33, [](int x, int y) { return (x + y) % 2 ? kWhite : Pixel{0, 0, 0, 1}; });
    // Half of the squares are white, so the mean in linear light is 0.5. An average of the stored
    // values would give 0.5 without this conversion.
    const float grey = FromLinear(0.5);
    for (const auto format : kFloatAndHalf) {
        // Both directions, then each alone. The shrunk picture is still 11 pixels across, so the
        // destination of 5 sees nothing of its edges.
        for (const Pair scale : {Pair{1.0f / 3, 1.0f / 3}, Pair{1.0f / 3, 1}, Pair{1, 1.0f / 3}}) {
            EXPECT_TRUE(PicturesMatch(Draw({.mScale = scale}, chequers, Picture(5, 5), format),
                                      Picture(5, 5, {grey, grey, grey, 1}), 5e-3f));
        }
    }
}

TEST_F(MotionTest, TakesItsShortcuts)
{
    const Picture white(3, 2, kWhite);
    const Picture background(3, 2, kBackground);
    // With a width of zero there is nothing to draw, but the destination rectangle, from column 1
    // on, is still cleared.
    const Picture rightCleared(3, 2, [](int x, int) { return x == 0 ? kBackground : kClear; });
    // When compositing, white at half opacity gives an alpha of 0.5 + 0.5 * 0.5 = 0.75 and a red
    // of (0.5 + 0.25 * 0.25) / 0.75 = 0.75. A move that draws nothing clears the destination,
    // unless it composites or the destination is empty: then the background stays.
    const std::pair<Move, Picture> cases[] = {
        {{.mWhat = "unmoved", .mOpacity = 0.25f}, Picture(3, 2, {1, 1, 1, 0.25f})},
        {{.mWhat = "no mode without compositing", .mOpacity = 0.25f, .mMode = QX_BlendMode_Screen}, white},
        {{.mWhat = "unmoved, over", .mOpacity = 0.5f, .mOver = true},
         Picture(3, 2, {0.75f, 5 / 6.0f, 11 / 12.0f, 0.75f})},
        {{.mWhat = "no width", .mScale = {0, 1}, .mDestinationOrigin = {1, 0}}, rightCleared},
        {{.mWhat = "mirrored, over", .mScale = {1, -1}, .mOver = true}, background},
        {{.mWhat = "empty source", .mSourceOrigin = {3, 0}}, Picture(3, 2)},
        {{.mWhat = "empty destination", .mDestinationOrigin = {0, 2}}, background},
        {{.mWhat = "far away", .mScale = {1e-5f, 1e-5f}, .mDegrees = 10, .mPosition = {1e6f, 1e6f}}, Picture(3, 2)},
        {{.mWhat = "vast", .mScale = {1e9f, 1e9f}, .mDegrees = 10}, white},
    };
    for (const auto& [move, expected] : cases)
        EXPECT_TRUE(PicturesMatch(Draw(move, white, background), expected, 1e-5f)) << move.mWhat;
}

TEST_F(MotionTest, RefusesBadInputAndWritesNothing)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const DeviceBuffer source(mDevice, 4 * 4 * 16);
    const DeviceBuffer destination(mDevice, 4 * 4 * 16);
    const auto call = [&](const Move& move, int rowBytes = 64, Size size = {4, 4}, PixelFormat format = kFloat) {
        return Call(move, source.Get(), rowBytes, size, destination.Get(), 64, {4, 4}, format);
    };

    // Some of these would otherwise end in a shortcut: a negative scale draws nothing, so minus
    // infinity has to be refused before that is decided.
    const Move moves[] = {
        {.mWhat = "scale", .mScale = {kNaN, 1}},
        {.mWhat = "scale that would clear", .mScale = {1, -kInfinity}},
        {.mWhat = "scale that overflows", .mScale = {3e38f, 1}},
        {.mWhat = "rotation", .mDegrees = kInfinity},
        {.mWhat = "position", .mPosition = {0, kNaN}},
        {.mWhat = "anchor", .mAnchor = {-kInfinity, 0}},
        {.mWhat = "source origin", .mSourceOrigin = {-1, 0}},
        {.mWhat = "destination origin", .mDestinationOrigin = {0, -1}},
        {.mWhat = "zero aspect", .mSourceAspect = {1, 0}},
        {.mWhat = "negative aspect", .mDestinationAspect = {-1, -1}},
        {.mWhat = "opacity", .mOpacity = kNaN},
    };
    for (Move move : moves) {
        // Low takes the single pass and High another route, and both must refuse.
        for (const auto quality : {kRenderQuality_Low, kRenderQuality_High}) {
            move.mQuality = quality;
            EXPECT_EQ(call(move), kResult_Failure) << move.mWhat;
        }
    }
    // A turn rules out a copy by whole pixels, so these calls are ones that would have to
    // resample.
    const Move turn{.mDegrees = 10};
    EXPECT_EQ(call(turn, 48), kResult_Failure);
    // 2^20 bytes a row times 2^11 rows is 2^31 bytes, one more than an int can hold. The next call
    // goes over the same limit by its height.
    EXPECT_EQ(call(turn, 1 << 20, {4, 1 << 11}), kResult_Failure);
    EXPECT_EQ(call(turn, 64, {4, INT_MAX}), kResult_Failure);
    EXPECT_EQ(call(turn, 64, {4, 4}, kPixelFormat_BGRA_4444_8u), kResult_Unsupported);
    // The mode is checked for a move that composites. Without mOver it would not be used.
    EXPECT_EQ(call({.mDegrees = 10, .mMode = static_cast<QX_BlendMode>(27), .mOver = true}), kResult_Unsupported);
    EXPECT_EQ(Call(turn, nullptr, 64, {4, 4}, destination.Get(), 64, {4, 4}), kResult_Failure);
    EXPECT_TRUE(destination.IsUntouched());
}

// No purge of the pools could make a larger texture fit, so the size is refused, before the first pass is enqueued.
TEST_F(MotionTest, RefusesASourceBeyondTheDevicesTexturesAndWritesNothing)
{
    const DeviceInfo& info = mDevice->GetInfo();
    // Keeps the buffers below at 32 MiB or less, and the row size within an int.
    ASSERT_LT(std::max(info.mMaxImageWidth, info.mMaxImageHeight), uint64_t{1} << 20);
    const int wide = static_cast<int>(info.mMaxImageWidth) + 1;
    const int tall = static_cast<int>(info.mMaxImageHeight) + 1;
    const Move moves[] = {
        {"one pass", kRenderQuality_Low, {1, 1}, 10},
        {"rows", kRenderQuality_High, {0.5f, 1}},
        {"shrunk and turned", kRenderQuality_Max, {0.5f, 0.5f}, 10},
    };
    // One dimension at a time is a single pixel too large, so a check of just the width or just
    // the height would fail.
    for (const Size from : {Size{wide, 2}, Size{2, tall}}) {
        const DeviceBuffer source(mDevice, static_cast<size_t>(from.mWidth) * from.mHeight * sizeof(Pixel));
        const DeviceBuffer destination(mDevice, 4 * 4 * sizeof(Pixel));
        const int rowBytes = from.mWidth * static_cast<int>(sizeof(Pixel));
        for (const Move& move : moves) {
            EXPECT_EQ(Call(move, source.Get(), rowBytes, from, destination.Get(), 64, {4, 4}), kResult_Unsupported)
                << move.mWhat << " from " << from.mWidth << "x" << from.mHeight;
        }
        EXPECT_EQ(Scale(mDevice, source.Get(), rowBytes, from.mWidth, from.mHeight, destination.Get(), 64, 4, 4, kFloat,
                        0.5f, 0.5f, kRenderQuality_High, false),
                  kResult_Unsupported);
        // Drawing a picture onto itself must be refused in the same way. This is why the source is
        // checked for changes below as well.
        EXPECT_EQ(Call(moves[0], source.Get(), rowBytes, from, source.Get(), rowBytes, from), kResult_Unsupported)
            << "in place";
        EXPECT_TRUE(destination.IsUntouched());
        EXPECT_TRUE(source.IsUntouched());
    }
}

TEST_F(MotionTest, ReusesItsScratchMemory)
{
    const auto shrink = [&] { Draw({.mScale = {0.5f, 0.5f}}, Picture(8, 8), Picture(4, 4)); };
    shrink();
    // Counted after one run has filled the pools; the same move repeated must then find what it
    // needs there.
    const size_t count = PoolBufferCount();
    for (int round = 0; round < 3; ++round)
        shrink();
    EXPECT_EQ(PoolBufferCount(), count);
}

} // namespace
} // namespace ZV::Testing
