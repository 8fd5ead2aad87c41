/*
 * Sends host frames to the device and checks the pixels, the properties and the memory used on the
 * way. `UploadFrameImmediate` does the whole trip, while other tests take its steps singly:
 * `AllocateHostFrameForUpload` picks a staging frame, `CopyToHostFrame` fills it and
 * `CopyToDevice` takes it over. Integrated devices may borrow the host's rows instead, so several
 * expectations depend on `IsIntegrated`. The last tests poke offsets and sizes into raw frames, or
 * pass empty and undersized ones, and expect a refusal instead of a read or write beyond the
 * memory.
 */
#include "FrameFixture.h"

#include <cstring>

namespace ZV::Testing {
namespace {

using Upload = FrameTest;

constexpr auto k420 = kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_709;

// The offset counts bytes, whatever the type of the value. Copying with `memcpy` allows any
// offset, without regard to alignment, and exactly `sizeof(T)` bytes are written, so the type of
// the argument matters: callers pass `uint64_t`, `int32_t` or `float` to suit the field.
template <typename T>
void Poke(const VideoFrameRef& frame, size_t offset, T value)
{
    std::memcpy(&DataOf(frame)[offset], &value, sizeof(value));
}

TEST_F(Upload, AndReadBackKeepAn8BitPictureBitForBitAndTheRightWayUp)
{
    constexpr int kWidth = 37, kHeight = 21;
    for (const bool isSecondRound : {false, true}) {
        if (isSecondRound)
            MakeCUDAIntegrated();
        // Rows without an explicit size, and rows of 160 bytes of which 148 are pixels. The 12
        // bytes of padding must not turn up in the picture.
        for (const uint32_t rowBytes : {0, 4 * kWidth + 12}) {
            const VideoFrameRef source =
                HostNoise(k8Bit, kWidth, kHeight, {{4, 3}, kFieldType_LowerFirst, {5, 6}, rowBytes});
            const Bytes rows = PackedRows(source);
            const VideoFrameRef frame = UploadFrameImmediate(mDevice, source, kFloat, kHigh);
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->GetPixelAspectRatio(), PixelAspectRatio(4, 3));
            EXPECT_EQ(frame->GetFieldType(), kFieldType_LowerFirst);
            EXPECT_EQ(frame->GetOrigin(), (CPoint{5, 6}));

            // Host rows of this format run from the bottom up, those of a `Picture` from the top
            // down. The pixel at the top left therefore comes from the last of the 21 rows, at
            // byte 4 * 20 * 37 = 2960.
            const Picture topDown(kWidth, kHeight, [&](int x, int y) {
                const uint8_t* pixel = &rows[4 * ((kHeight - 1 - y) * kWidth + x)];
                return Pixel{pixel[0] / 255.0f, pixel[1] / 255.0f, pixel[2] / 255.0f, pixel[3] / 255.0f};
            });
            EXPECT_TRUE(PicturesMatch(PictureOf(frame), topDown, 1e-6f));
            EXPECT_EQ(Collect(ReadBackAs(frame, k8Bit)), rows);
            // A frame that is on the device already is returned as it is, even though another
            // format is asked for here.
            EXPECT_EQ(UploadFrameImmediate(mDevice, frame, kHalf, kHigh), frame);
        }
    }
}

TEST_F(Upload, CopiesNothingWhereTheDeviceCanReadTheRowsInPlace)
{
    MakeCUDAIntegrated();
    const VideoFrameRef source = HostNoise(k8Bit, 16, 8);
    const VideoFrameRef staging = AllocateHostFrameForUpload(mDevice, source, kHigh);
    // A borrowed staging frame has no pixels of its own and names the source it borrows from.
    // Elsewhere there is no such source, and the rows have to be copied.
    EXPECT_EQ(Completion(staging)->GetMemorySourceFrame(), IsIntegrated() ? source : nullptr);
    EXPECT_EQ(CopyToHostFrame(staging, source, kHigh), kResult_Success);
    EXPECT_EQ(CopyToDevice(mDevice, staging, false) == staging, IsIntegrated());

    // Adds up the calls of both frameworks, as just one of them is in use. Mapping a buffer counts
    // as well, since that is a way to fill a staging buffer.
    const auto copyCount = [] {
        return Simulation::CallCount("clEnqueueCopyBuffer") + Simulation::CallCount("clEnqueueMapBuffer") +
               Simulation::CallCount("cuMemcpyHtoDAsync");
    };
    const uint64_t copiesBefore = copyCount();
    const VideoFrameRef frame = UploadFrameImmediate(mDevice, source, kFloat, kHigh);
    if (CanSteerDriver()) {
        EXPECT_EQ(copyCount() == copiesBefore, IsIntegrated());
    }
    // With borrowed rows the result is the one frame that needs a buffer from the pools. Otherwise
    // there is staging memory too.
    EXPECT_EQ(PoolBufferCount() == 1, IsIntegrated());
    // That is how the host learns that its frame is still being read.
    EXPECT_EQ(Completion(frame)->GetCompletionEvent() != nullptr, IsIntegrated());
}

TEST_F(Upload, StagesInMemoryOfItsOwnWhenTheDriverWillNotBorrow)
{
    MakeCUDAIntegrated();
    const VideoFrameRef source = HostNoise(k8Bit, 16, 8);
    // The failure is armed only where memory would be borrowed. Elsewhere it could hit an ordinary
    // call of `clCreateBuffer`, which is not what is tested here.
    if (IsIntegrated())
        Simulation::FailCall(1, Simulation::Failure::kOnce, ByFramework("cuMemHostRegister", "clCreateBuffer"));
    EXPECT_EQ(BytesOf(UploadFrameImmediate(mDevice, source, k8Bit, kHigh)), PackedRows(source));
}

TEST_F(Upload, TakesTheHostsOwnFramesAndMappedOnesToTheDevice)
{
    // Covers tight rows, rows of 36 bytes padded to 48, planes of different sizes, and pixels of 8
    // bytes. The device's copy must equal the packed rows in each case.
    for (const VideoFrameRef& source : {HostNoise(k8Bit, 9, 5), HostNoise(k8Bit, 9, 5, {.mRowBytes = 48}),
                                        HostNoise(k420, 10, 6), HostNoise(kHalf, 3, 3)}) {
        const Bytes rows = PackedRows(source);
        const VideoFrameRef frame = CopyToDevice(mDevice, source, false);
        EXPECT_EQ(BytesOf(frame), rows);
        EXPECT_EQ(frame->GetOrigin(), RN::kOrigin_Unset);

        VideoFrameRef mapped;
        ASSERT_EQ(CreateHostMemoryVideoFrame(mapped, mDevice, source->GetPixelFormat(), source->GetBounds().Width(),
                                             source->GetBounds().Height()),
                  kResult_Success);
        // The memory has to be mapped before `DataOf` can be written through.
        ZUZ::InterfaceRef<IHostVideoFrame>(mapped)->MapHostMemory();
        std::ranges::copy(rows, DataOf(mapped).begin());
        const VideoFrameRef copy = CopyToDevice(mDevice, mapped, false);
        EXPECT_EQ(BytesOf(copy), rows);
        // Both frames share one event, so whoever wants to reuse the mapped memory can tell from
        // its own frame when the device has finished reading.
        EXPECT_EQ(Completion(copy)->GetCompletionEvent(), Completion(mapped)->GetCompletionEvent());
    }
}

TEST_F(Upload, ChoosesTheStagingFrameByRectangleAndQuality)
{
    constexpr auto kVUYA = kPixelFormat_VUYA_4444_8u_709;
    constexpr auto kUpper = kFieldType_UpperFirst, kNone = kFieldType_Progressive;
    constexpr auto kLow = kRenderQuality_Low;
    const struct
    {
        const char* mWhat;
        FieldType mFieldType;
        CRect mRect;
        RenderQuality mQuality;
        PixelFormat mStagedFormat;
        CRect mStagedBounds;
        FieldType mStagedFieldType;
        CPoint mOrigin;
    } cases[] = {
        {"no rectangle", kUpper, {}, kHigh, k420, {0, 0, 32, 16}, kUpper, {0, 0}},
        {"not native", kUpper, {0, 0, 21, 19}, kHigh, k420, {0, 0, 32, 16}, kUpper, {5, -1}},
        {"quick quarter", kUpper, {0, 0, 16, 8}, kLow, k420, {0, 0, 16, 8}, kNone, {0, 0}},
        {"quick field", kUpper, {0, 0, 32, 8}, kLow, k420, {0, 0, 32, 8}, kNone, {0, 0}},
        {"careful quarter", kUpper, {0, 0, 16, 8}, kRenderQuality_Medium, kVUYA, {0, 0, 16, 8}, kNone, {0, 0}},
        {"progressive quarter", kNone, {0, 0, 16, 8}, kLow, kVUYA, {0, 0, 16, 8}, kNone, {0, 0}},
        {"sixteenth", kUpper, {0, 0, 8, 4}, kLow, kVUYA, {0, 0, 8, 4}, kNone, {0, 0}},
    };
    // A size that cannot be taken directly leaves the frame whole and centres it: for 21 by 19 the
    // origin is (32 - 21) / 2 = 5 and (16 - 19) / 2 = -1, both rounded towards zero. At low
    // quality an interlaced frame can be cut down to one field, which keeps its format and becomes
    // progressive. Better quality, a progressive source or a smaller size goes through the format
    // with full chroma.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.mWhat);
        // White above black.
        const VideoFrameRef source = IB::CreateHostVideoFrame(k420, 32, 16, {.mFieldType = test.mFieldType});
        // The order of the fills matters, as each one overwrites the start of the one before. 128
        // remains in the chroma planes as neutral grey, then the 32 * 16 luma bytes become black
        // (16), and the upper 8 rows of them white (235).
        std::ranges::fill(DataOf(source), 128);
        std::ranges::fill(DataOf(source).first(32 * 16), 16);
        std::ranges::fill(DataOf(source).first(32 * 8), 235);

        const VideoFrameRef staging = AllocateHostFrameForUpload(mDevice, source, test.mQuality, test.mRect);
        EXPECT_EQ(staging->GetPixelFormat(), test.mStagedFormat);
        const VideoFrameRef frame = UploadFrameImmediate(mDevice, source, kFloat, test.mQuality, test.mRect);
        EXPECT_EQ(frame->GetBounds(), test.mStagedBounds);
        EXPECT_EQ(frame->GetFieldType(), test.mStagedFieldType);
        EXPECT_EQ(frame->GetOrigin(), test.mOrigin);
        const Picture picture = PictureOf(frame);
        // Green is 1 in the top row and 0 in the bottom one, which shows that frames of this
        // format are not turned upside down, unlike the 8-bit ones above.
        EXPECT_NEAR(picture.At(3, 0)[1], 1, 0.01);
        EXPECT_NEAR(picture.At(3, picture.mHeight - 1)[1], 0, 0.01);
    }
}

TEST_F(Upload, TakesOnlyThePayloadOfARedFrameAndOnlyFromWithinIt)
{
    // Writes the payload's size at byte 24 and its offset at byte 32 of a frame of 1000 bytes, so
    // a test can choose where the payload claims to lie.
    const auto redFrame = [](uint64_t offset, uint64_t size) {
        VideoFrameRef frame = HostNoise(kPixelFormat_RED_Raw, 8, 8, {.mDataSize = 1000});
        Poke(frame, 24, size);
        Poke(frame, 32, offset);
        return frame;
    };
    const VideoFrameRef source = redFrame(600, 400);
    const VideoFrameRef staging = AllocateHostFrameForUpload(mDevice, source, kHigh);
    // 599 + 401 ends exactly at byte 1000 and is valid in itself, but the staging frame was
    // allocated for 400 bytes, one too few.
    EXPECT_EQ(CopyToHostFrame(staging, redFrame(599, 401), kHigh), kResult_Failure);
    ASSERT_EQ(CopyToHostFrame(staging, source, kHigh), kResult_Success);
    for (const VideoFrameRef& frame : {CopyToDevice(mDevice, staging, true), CopyToDevice(mDevice, source, true)}) {
        EXPECT_EQ(BytesOf(frame), Bytes(DataOf(source).begin() + 600, DataOf(source).end()));
        // The device gets just the payload, so the frame also keeps hold of the host memory in
        // which the header lies. This is true by way of staging as well as directly.
        EXPECT_EQ(ZUZ::InterfaceRef<IVideoFrameHeader>(frame)->GetRecycledMemory()->GetData(), DataOf(source).data());

        const ZUZ::InterfaceRef<IGPUVideoFrame> identity(frame);
        identity->SetGuid(moxcore::utility::Guid::CreateUnique());
        EXPECT_EQ(ConvertFrame(frame, NewFrame(kFloat, 1, 1), kHigh), kResult_Failure);
        // Noise is no picture that can be decoded, so the conversion fails, and the identity set
        // before it must be gone afterwards.
        EXPECT_EQ(identity->GetGuid(), moxcore::utility::Guid());
    }

    // 601 + 400 ends one byte too late, and a size of 0 leaves nothing to take. The next two wrap
    // round in 64 bits: UINT64_MAX + 2 gives 1, and 600 + UINT64_MAX - 500 gives 99, so a check
    // that merely adds them would let them pass. The last frame has 39 bytes, while the offset
    // field ends at byte 40.
    for (const VideoFrameRef& bad :
         {redFrame(601, 400), redFrame(600, 0), redFrame(UINT64_MAX, 2), redFrame(600, UINT64_MAX - 500),
          HostNoise(kPixelFormat_RED_Raw, 8, 8, {.mDataSize = 39})}) {
        EXPECT_FALSE(AllocateHostFrameForUpload(mDevice, bad, kHigh));
        EXPECT_FALSE(CopyToDevice(mDevice, bad, true));
        EXPECT_EQ(CopyToHostFrame(staging, bad, kHigh), kResult_Failure);
    }
}

TEST_F(Upload, ReadsABayerMosaicOnlyFromWithinItsFrame)
{
    // A row of 34 samples is padded to 256 bytes.
    constexpr int32_t kHeaderBytes = 131200, kRowBytes = 256, kWidth = 34, kHeight = 4;
    const VideoFrameRef source = IB::CreateHostVideoFrame(kPixelFormat_Bayer_RGGB, kWidth, kHeight,
                                                          {.mDataSize = kHeaderBytes + kRowBytes * kHeight});
    std::ranges::fill(DataOf(source), 0);
    for (const int one : {1, 5, 9, 10, 11, 12}) // The diagonal of the matrix, and the clip levels.
        Poke(source, one * sizeof(float), 1.0f);
    for (int y = 0; y < kHeight; ++y) {
        // In each block of 2 by 2 the red sample is 0.25, the two green ones 0.5 and the blue one
        // 0.75. Each colour is constant over the mosaic, so interpolation changes nothing, and the
        // expected pixel in the order blue, green, red is 0.75, 0.5, 0.25.
        for (int x = 0; x < kWidth; ++x)
            Poke(source, kHeaderBytes + y * kRowBytes + x * sizeof(float), 0.25f * (1 + x % 2 + y % 2));
    }

    Poke(source, 0, kHeaderBytes);
    EXPECT_TRUE(PicturesMatch(PictureOf(UploadFrameImmediate(mDevice, source, kFloat, kRenderQuality_Low)),
                              Picture(kWidth, kHeight, {0.75f, 0.5f, 0.25f, 1}), 1e-6f));
    // The first offset pushes the last row past the end of the frame, the second lies before its
    // start, and the third overflows 32 bits once the rows are added. They are multiples of 4, so
    // alignment is no reason to refuse them.
    for (const int32_t offset : {kHeaderBytes + kRowBytes, -4, INT32_MAX - 3}) {
        Poke(source, 0, offset);
        EXPECT_FALSE(UploadFrameImmediate(mDevice, source, kFloat, kRenderQuality_Low)) << offset;
    }
}

TEST_F(Upload, RefusesWhatItCannotTake)
{
    const VideoFrameRef source = HostNoise(kHalf, 8, 8);
    EXPECT_FALSE(UploadFrameImmediate(mDevice, {}, kFloat, kHigh));
    EXPECT_FALSE(UploadFrameImmediate({}, source, kFloat, kHigh));
    EXPECT_FALSE(UploadFrameImmediate(mDevice, source, kPixelFormat_Invalid, kHigh));
    EXPECT_FALSE(UploadFrameImmediate(mDevice, HostNoise(kPixelFormat_H264, 8, 8, {.mDataSize = 64}), kFloat, kHigh));
    EXPECT_FALSE(CopyToDevice(mDevice, {}, false));
    EXPECT_FALSE(CopyToDevice({}, source, false));

    for (const PixelFormat format : {kHalf, k8Bit}) {
        VideoFrameRef tooSmall;
        // 100 bytes are too few for 8 by 8 pixels in both formats, which need 512 and 256 bytes.
        // The copy has to compare sizes before it writes.
        ASSERT_EQ(CreateHostMemoryVideoFrame(tooSmall, mDevice, format, 8, 8, {}, kFieldType_Progressive, {}, 0, 100),
                  kResult_Success);
        EXPECT_EQ(CopyToHostFrame(tooSmall, HostNoise(format, 8, 8), kHigh), kResult_Failure);
    }
}

} // namespace
} // namespace ZV::Testing
