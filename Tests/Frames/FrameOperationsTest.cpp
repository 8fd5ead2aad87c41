/*
 * Runs the operations that convert, copy, composite, interlace, deinterlace and unpremultiply
 * frames, and compares what they leave with pictures or bytes worked out apart from them. A test
 * fills frames through FrameOf or NewFrame, runs an operation and reads the result back with
 * PictureOf or BytesOf. One table gives the operations with a source and a destination the same
 * signature, so that both tests of refusals can put their unsuitable frames through it.
 */
#include "FrameFixture.h"

#include <moxmediatypes/PixelFormatSize.h>

namespace ZV::Testing {
namespace {

using FrameOperations = FrameTest;

// A pixel's components are blue, green, red and alpha, in that order.
constexpr Pixel kRed{0, 0, 1, 1};
constexpr Pixel kBlue{1, 0, 0, 1};

/// Every operation that reads one frame and writes another.
const std::pair<const char*, Result (*)(const VideoFrameRef&, const VideoFrameRef&)> kOperations[] = {
    {"convert", [](auto& from, auto& to) { return ConvertFrame(from, to, kHigh); }},
    {"copy", [](auto& from, auto& to) { return CopyFrame(from, to, kHigh); }},
    {"rect",
     [](auto& from, auto& to) {
         // A source larger than 8 by 6 still holds this rectangle, so the wider and taller cases
         // below do not count on a refusal here.
         return CopyFrameRect(from, {0, 0, 8, 6}, to, {0, 0, 8, 6}, kHigh);
     }},
    {"upper", [](auto& from, auto& to) { return Composite(from, to, to, 1, QX_BlendMode_Normal); }},
    {"lower", [](auto& from, auto& to) { return Composite(to, from, to, 0.5f, QX_BlendMode_Normal); }},
    {"even", [](auto& from, auto& to) { return InterlaceFrames(from, to, to, kFieldType_UpperFirst); }},
    {"odd", [](auto& from, auto& to) { return InterlaceFrames(to, from, to, kFieldType_UpperFirst); }},
};

TEST_F(FrameOperations, RefuseFramesThatDoNotGoTogether)
{
    const Picture before = Picture::Noise(8, 6);
    const VideoFrameRef destination = FrameOf(before);
    const struct
    {
        const char* mWhat;
        VideoFrameRef mSource;
        // Names from kOperations, found by a plain substring search, so no name there may be part
        // of another. An operation that is not listed is not run for the case at all.
        std::string mRefusedBy;
    } cases[] = {
        {"narrower", NewFrame(kFloat, 7, 6), "rect upper lower even odd"},
        {"shorter", NewFrame(kFloat, 8, 5), "rect upper lower even odd"},
        {"wider", NewFrame(kFloat, 9, 6), "convert"},
        {"taller", NewFrame(kFloat, 8, 7), "convert"},
        {"another format", NewFrame(kHalf, 8, 6), "rect upper lower even odd"},
        {"short of data", NewFrame(kFloat, 8, 6, 8 * 6 * 16 - 1), "convert copy rect upper lower even odd"},
    };
    for (const auto& [name, operation] : kOperations) {
        for (const auto& test : cases) {
            if (test.mRefusedBy.find(name) != std::string::npos) {
                EXPECT_EQ(operation(test.mSource, destination), kResult_Failure) << name << ": " << test.mWhat;
            }
        }
        // The destination is now the one short of data: 16 bytes hold a single pixel of kFloat,
        // and 8 by 6 pixels need 768.
        EXPECT_EQ(operation(destination, NewFrame(kFloat, 8, 6, 16)), kResult_Failure) << name;
        EXPECT_THROW(operation({}, destination), ZUZ::NullInterfaceException) << name;
        EXPECT_THROW(operation(destination, {}), ZUZ::NullInterfaceException) << name;
        // A frame of the host's memory is refused by an exception, as a null reference is, and not
        // by a result code.
        EXPECT_THROW(operation(HostNoise(kFloat, 8, 6), destination), ZUZ::NullInterfaceException) << name;
    }
    const VideoFrameRef source = NewFrame(kFloat, 8, 6);
    // The edges are left, top, right and bottom. The third and fourth rectangles are 4 by 4 like
    // their partner, so only the bounds can refuse them: 9 is beyond the width of 8, and 7 beyond
    // the height of 6. The last has its right edge far to the left of its left one.
    for (const CRect rect : {CRect{-1, 0, 4, 4}, {0, -1, 4, 4}, {5, 0, 9, 4}, {0, 3, 4, 7}, {0, 0, INT32_MIN, 4}}) {
        EXPECT_EQ(CopyFrameRect(source, rect, destination, {0, 0, 4, 4}, kHigh), kResult_Failure);
        EXPECT_EQ(CopyFrameRect(source, {0, 0, 4, 4}, destination, rect, kHigh), kResult_Failure);
    }
    // The refused calls above that had this destination share this check. Noise would show a write
    // anywhere, and the field type would show an interlacing that marked the frame before it
    // refused.
    EXPECT_TRUE(PicturesMatch(PictureOf(destination), before));
    EXPECT_EQ(destination->GetFieldType(), kFieldType_Progressive);
}

TEST_F(FrameOperations, RefuseFramesOutOfTheDevicesReach)
{
    Simulation::Set("OPENCL_DEVICES", 2);
    Simulation::Set("CUDA_DEVICES", 2);
    Restart();
    std::vector<VideoFrameRef> strangers;
    if (CanSteerDriver()) {
        const DevicePtr other = GetDevice(1);
        // Ends with this block, before access to the fixture's own device is taken.
        const ExclusiveAccess access(*other);
        ASSERT_EQ(CreateGPUVideoFrame(strangers.emplace_back(), other, kFloat, 8, 6), kResult_Success);
    }
    const ExclusiveAccess access(*mDevice);
    // Nothing here unmaps the frame, so the host still has its memory when the operations get it.
    // Where neither condition holds, the list stays empty and the loop below checks nothing.
    if (IsIntegrated())
        ZUZ::InterfaceRef<IHostVideoFrame>(strangers.emplace_back(NewFrame(kFloat, 8, 6)))->MapHostMemory();

    for (const auto& [name, operation] : kOperations) {
        for (const VideoFrameRef& stranger : strangers)
            EXPECT_EQ(operation(stranger, NewFrame(kFloat, 8, 6)), kResult_Failure) << name;
    }
}

TEST_F(FrameOperations, CompositeInLinearLightFromLargerSources)
{
    // The sources are cropped, not scaled: the red must still end at column 2. Scaling 9 columns
    // to 5 would end it near column 1.
    const VideoFrameRef upper = FrameOf(Picture(9, 4, [](int x, int) { return x < 2 ? kRed : Pixel{}; }));
    const VideoFrameRef destination = NewFrame(kFloat, 5, 3);
    ASSERT_EQ(Composite(upper, FrameOf(Picture(7, 3, kBlue)), destination, 0.25f, QX_BlendMode_Normal),
              kResult_Success);
    // A quarter of red over blue, mixed as linear light and only then encoded. Where the upper
    // picture is transparent, the blue stays as it is.
    const Pixel mixed{FromLinear(0.75), 0, FromLinear(0.25), 1};
    EXPECT_TRUE(
        PicturesMatch(PictureOf(destination), Picture(5, 3, [&](int x, int) { return x < 2 ? mixed : kBlue; }), 1e-3f));
}

TEST_F(FrameOperations, CopyToAnySizeAndFormatTheRightWayUp)
{
    const VideoFrameRef original =
        FrameOf(Picture(24, 16, [](int x, int y) { return x < 12 && y < 8 ? kRed : kBlue; }));
    const PixelFormat formats[] = {kFloat, kHalf, k8Bit, kPixelFormat_ARGB_4444_32f, kPixelFormat_UYVY_422_8u};
    for (const PixelFormat from : formats) {
        const VideoFrameRef source = NewFrame(from, 24, 16);
        ASSERT_EQ(CopyFrame(original, source, kHigh), kResult_Success);
        for (const PixelFormat to : formats) {
            SCOPED_TRACE(testing::Message() << std::hex << from.mName << " to " << to.mName);
            const VideoFrameRef scaled = NewFrame(to, 16, 24);
            const VideoFrameRef result = NewFrame(kFloat, 16, 24);
            ASSERT_EQ(CopyFrame(source, scaled, kRenderQuality_Low), kResult_Success);
            ASSERT_EQ(ConvertFrame(scaled, result, kHigh), kResult_Success);
            const Picture picture = PictureOf(result);
            // Takes the middle of each quarter, at x 4 or 12 and y 6 or 18, away from the edges
            // that scaling and shared chroma samples blur. Only the quarter at the top left may be
            // red, so a flip in either direction shows.
            const Picture quarters(2, 2, [&](int x, int y) { return picture.At(4 + 8 * x, 6 + 12 * y); });
            EXPECT_TRUE(
                PicturesMatch(quarters, Picture(2, 2, [](int x, int y) { return x + y ? kBlue : kRed; }), 0.02f));
        }
    }
}

TEST_F(FrameOperations, CopyARectangleAndNothingElse)
{
    const Picture source(12, 9, [](int x, int y) { return Pixel{x / 16.0f, y / 16.0f, 0.5f, 1}; });
    const Picture background = Picture::Noise(14, 11);
    const VideoFrameRef destination = FrameOf(background);
    ASSERT_EQ(CopyFrameRect(FrameOf(source), {2, 3, 7, 7}, destination, {8, 1, 13, 5}, kHigh), kResult_Success);
    // An empty destination succeeds and writes nothing. An empty source, as in the next call,
    // succeeds too but clears its destination, here row 10.
    ASSERT_EQ(CopyFrameRect(FrameOf(source), {2, 3, 7, 7}, destination, {3, 3, 3, 3}, kHigh), kResult_Success);
    ASSERT_EQ(CopyFrameRect(FrameOf(source), {2, 3, 2, 3}, destination, {0, 10, 14, 11}, kHigh), kResult_Success);
    const Picture expected(14, 11, [&](int x, int y) {
        // The first copy moves (2, 3) to (8, 1), so a pixel comes from 6 columns further left and
        // 2 rows further down.
        return x >= 8 && x < 13 && y >= 1 && y < 5 ? source.At(x - 6, y + 2) : y == 10 ? Pixel{} : background.At(x, y);
    });
    EXPECT_TRUE(PicturesMatch(PictureOf(destination), expected, 1e-4f));
}

TEST_F(FrameOperations, InterlaceEveryRow)
{
    for (const PixelFormat format : {kFloat, kHalf, k8Bit, kPixelFormat_V210_422_10u}) {
        for (const int height : {1, 4, 5}) {
            const Bytes even = PackedRows(HostNoise(format, 7, height, {}, 1));
            const Bytes odd = PackedRows(HostNoise(format, 7, height, {}, 2));
            Bytes expected;
            // Dividing by the size of a row gives the row of a byte. In kFloat a row of 7 pixels
            // has 112 bytes, so byte 111 is in row 0, from the even frame, and byte 112 in row 1,
            // from the odd one.
            for (size_t i = 0; i < even.size(); ++i)
                expected.push_back(i / PixelFormatSize(format, 7, 1) % 2 ? odd[i] : even[i]);

            const VideoFrameRef first = FrameOf(even, format, 7, height), second = FrameOf(odd, format, 7, height);
            const VideoFrameRef woven = FrameOf(Bytes(even.size()), format, 7, height);
            // The first frame gives rows 0, 2, 4 even with the lower field first: the type is only
            // recorded on the result.
            ASSERT_EQ(InterlaceFrames(first, second, woven, kFieldType_LowerFirst), kResult_Success);
            EXPECT_EQ(BytesOf(woven), expected) << height;
            EXPECT_EQ(woven->GetFieldType(), kFieldType_LowerFirst);

            // Weaves in place, with the first frame as the destination too. An unspecified type is
            // recorded as progressive.
            ASSERT_EQ(InterlaceFrames(first, second, first, kFieldType_Unspecified), kResult_Success);
            EXPECT_EQ(BytesOf(first), expected) << height;
            EXPECT_EQ(first->GetFieldType(), kFieldType_Progressive);
        }
    }
}

TEST_F(FrameOperations, DeinterlaceAndOnlyThenCallAFrameProgressive)
{
    const Picture stripes(8, 6, [](int, int y) { return y % 2 ? kBlue : kRed; });
    const VideoFrameRef frame = FrameOf(stripes);
    // The frame still counts as progressive, so the call succeeds without touching the stripes.
    ASSERT_EQ(DeinterlaceFrame(frame, QX_DeinterlaceField_Upper), kResult_Success);
    EXPECT_TRUE(PicturesMatch(PictureOf(frame), stripes));

    frame->SetFieldType(kFieldType_LowerFirst);
    ASSERT_EQ(DeinterlaceFrame(frame, QX_DeinterlaceField_Upper), kResult_Success);
    // The upper field is rows 0, 2 and 4, all red, and it replaces the blue rows although the
    // frame has its lower field first.
    EXPECT_TRUE(PicturesMatch(PictureOf(frame), Picture(8, 6, kRed), 1e-5f));
    EXPECT_EQ(frame->GetFieldType(), kFieldType_Progressive);

    const VideoFrameRef eightBit = NewFrame(k8Bit, 8, 6);
    eightBit->SetFieldType(kFieldType_UpperFirst);
    EXPECT_EQ(DeinterlaceFrame(eightBit, QX_DeinterlaceField_Upper), kResult_Unsupported);
    // A frame that was not deinterlaced must keep its type. Marked progressive, it would be passed
    // over by a later call, as the first one above was.
    EXPECT_EQ(eightBit->GetFieldType(), kFieldType_UpperFirst);
}

TEST_F(FrameOperations, UnpremultiplyWithRedInTheMattesLowestByte)
{
    // Half of (0.2, 0.4, 0.6), and half of a matte with a blue of 1, a green of 0.2 and no red.
    const VideoFrameRef frame = FrameOf(Picture(3, 2, {0.6f, 0.3f, 0.3f, 0.5f}));
    // Takes the matte's share off each component and divides by alpha: blue (0.6 - 0.5) / 0.5 =
    // 0.2, green (0.3 - 0.1) / 0.5 = 0.4 and red 0.3 / 0.5 = 0.6. With the matte's red and blue
    // swapped, blue would come out as 1.2.
    ASSERT_EQ(UnpremultiplyFrame(frame, 0x00ff3300), kResult_Success);
    EXPECT_TRUE(PicturesMatch(PictureOf(frame), Picture(3, 2, {0.2f, 0.4f, 0.6f, 0.5f}), 1e-5f));
}

} // namespace
} // namespace ZV::Testing
