/*
 * Pins down how frames in host memory are created, described, cleared, copied and shared. Most
 * tests build a frame with CreateHostVideoFrame and then query it for another interface; an empty
 * reference means that the format or the state of the frame does not allow that access. The
 * expected sizes and row positions follow from the pixel format, the dimensions and the optional
 * row bytes, data size or memory block that the frame was given.
 */
#include <IB/HostVideoFrame.h>
#include <IB/VideoFrameSupport.h>
#include <RN/IVideoFrameClearable.h>
#include <moxmediatypes/PixelFormats.h>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstring>

using namespace moxmediatypes;
using IB::CreateHostVideoFrame;
using moxcore::utility::RecycledMemory;

namespace {

using Memory = ZUZ::InterfaceRef<IB::IVideoFrameMemoryAccess>;
using Rows = ZUZ::InterfaceRef<IB::IVideoFrame2DPixelMemoryAccess>;
using Clearable = ZUZ::InterfaceRef<RN::IVideoFrameClearable>;

constexpr PixelFormat kBGRA = kPixelFormat_BGRA_4444_8u;
constexpr PixelFormat kPlanar = kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601;
constexpr PixelFormat kPrivate{MakePixelFormatName("@CDA"), 0x0004009a};

TEST(HostVideoFrame, OffersWhatItsFormatAndStateAllow)
{
    const auto frame = CreateHostVideoFrame(kBGRA, 3, 2);
    EXPECT_TRUE(IsSameObject(frame, Rows(frame)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Memory(frame)->GetPixelData()) % 4096, 0U);
    // Two rows of 3 pixels at 4 bytes make 24, while the allocation is a whole page of 4096.
    EXPECT_EQ(Memory(frame)->GetPixelDataSize(), 24U);
    EXPECT_EQ(Memory(frame)->GetAllocatedSize(), 4096U);

    frame->SetReadOnly();
    // Setting a frame read-only withdraws the interface that would change its pixels, so it must
    // be queried for again after the state changes.
    EXPECT_FALSE(Clearable(frame));

    const auto planar = CreateHostVideoFrame(kPlanar, 3, 2);
    EXPECT_FALSE(Rows(planar));
    EXPECT_EQ(Clearable(planar)->ClearToOpaqueBlack(), 0);
}

TEST(HostVideoFrame, RefusesWhatCannotHoldThePicture)
{
    EXPECT_FALSE(CreateHostVideoFrame(kBGRA, 0, 2));
    // 2^30 pixels of 4 bytes are 2^32 bytes a row, which would wrap to 0 in 32 bits.
    EXPECT_FALSE(CreateHostVideoFrame(kBGRA, 1U << 30, 1));
    EXPECT_FALSE(CreateHostVideoFrame(kPixelFormat_H264, UINT32_MAX, 2, {.mDataSize = 8}));
    // The dimensions do not give the size of compressed data, so it needs an explicit size or a
    // block.
    EXPECT_FALSE(CreateHostVideoFrame(kPixelFormat_H264, 2, 2));
    // A row of 3 pixels needs 12 bytes and the picture 24, so 11 and 23 are each one byte short.
    EXPECT_FALSE(CreateHostVideoFrame(kBGRA, 3, 2, {.mRowBytes = 11}));
    EXPECT_FALSE(CreateHostVideoFrame(kBGRA, 3, 2, {.mDataSize = 23}));
    EXPECT_FALSE(CreateHostVideoFrame(kBGRA, 3, 2, {.mDataSize = UINT64_MAX}));
    EXPECT_FALSE(CreateHostVideoFrame(kBGRA, 3, 2, {.mMemory = boost::make_shared<RecycledMemory>(23)}));
    // 64 bytes are ample for two pixels, so it is the row size itself that these two formats do
    // not accept.
    EXPECT_FALSE(CreateHostVideoFrame(kPlanar, 2, 2, {.mRowBytes = 64}));
    EXPECT_FALSE(CreateHostVideoFrame(kPrivate, 2, 2, {.mRowBytes = 64}));
}

TEST(HostVideoFrame, PaddedRowsAreClearedAndTheirPaddingIsNot)
{
    // A pixel takes 4 of the 8 bytes in a row, so words 0 and 2 are pixels and words 1 and 3 are
    // padding, which must keep the 0x55 pattern.
    const auto frame = CreateHostVideoFrame(kBGRA, 1, 2, {.mRowBytes = 8});
    auto* words = static_cast<uint32_t*>(Memory(frame)->GetPixelData());
    std::memset(words, 0x55, Memory(frame)->GetPixelDataSize());
    ASSERT_EQ(Clearable(frame)->ClearToOpaqueBlack(), 0);
    EXPECT_EQ(std::vector(words, words + 4), (std::vector<uint32_t>{0xff000000, 0x55555555, 0xff000000, 0x55555555}));
}

TEST(HostVideoFrame, FieldsStartByOrderAndHeight)
{
    // The rows lie bottom-up in memory. With 4 rows the top line is row 3, so the upper field
    // starts at row 1; with 5 it is row 4, so that field starts at row 0. Progressive frames are
    // split as if the lower field came first.
    const struct
    {
        FieldType mFieldType;
        uint32_t mHeight;
        uint32_t mField0Row;
    } cases[] = {{kFieldType_UpperFirst, 4, 1},
                 {kFieldType_UpperFirst, 5, 0},
                 {kFieldType_LowerFirst, 4, 0},
                 {kFieldType_Progressive, 5, 1}};
    for (const auto& test : cases) {
        const Rows rows(CreateHostVideoFrame(kBGRA, 3, test.mHeight, {.mFieldType = test.mFieldType, .mRowBytes = 16}));
        auto* pixels = static_cast<std::byte*>(Memory(rows)->GetPixelData());
        EXPECT_EQ(rows->GetField0Data(), pixels + 16 * test.mField0Row);
        EXPECT_EQ(rows->GetField1Data(), pixels + 16 * (1 - test.mField0Row));
        // A field takes every second row, so its stride is twice the 16 bytes of the frame.
        EXPECT_EQ(rows->GetFieldRowBytes(), 32U);
    }
}

TEST(HostVideoFrame, ACompatibleFrameHasTheDescriptionAndMemoryOfItsOwn)
{
    const auto frame = CreateHostVideoFrame(kBGRA, 3, 2, {{10, 11}, kFieldType_LowerFirst, {4, 5}, 16});
    // Changes the pixel format as well: the copy below reports BGRX instead of BGRA.
    frame->SetAlphaType(kAlphaType_Ignored);
    frame->SetRegionRect({1, 0, 2, 2});
    frame->SetHeaderValue(7);
    frame->SetLabel("take 3");
    frame->SetReadOnly();

    const auto copy = frame->CreateCompatibleFrame();
    EXPECT_EQ(copy->GetPixelFormat(), kPixelFormat_BGRX_4444_8u);
    EXPECT_EQ(copy->GetPixelAspectRatio(), PixelAspectRatio(10, 11));
    EXPECT_EQ(copy->GetFieldType(), kFieldType_LowerFirst);
    EXPECT_EQ(copy->GetOrigin(), (CPoint{4, 5}));
    EXPECT_EQ(copy->GetRegionRect(), (CRect{1, 0, 2, 2}));
    EXPECT_EQ(copy->GetHeaderValue(), 7U);
    // The label, the read-only state and the pixels stay behind; the remaining description is
    // carried over.
    EXPECT_EQ(copy->GetLabel(), "");
    EXPECT_FALSE(copy->IsReadOnly());
    EXPECT_EQ(Rows(copy)->GetRowBytes(), 16U);
    EXPECT_NE(Memory(copy)->GetPixelData(), Memory(frame)->GetPixelData());
}

TEST(HostVideoFrame, RawDataSharesItsBlockAndAPictureIsCopied)
{
    const auto block = boost::make_shared<RecycledMemory>(100);
    const auto given = CreateHostVideoFrame(kPixelFormat_RED_Raw, 8, 8, {.mMemory = block});
    // Compares the pointers, so the very block that was handed in must come back.
    EXPECT_EQ(IB::GetUnderlyingRecycledMemoryPixelDataFromVideoFrame(given), block);
    EXPECT_EQ(Memory(given)->GetPixelDataSize(), 100U);
    EXPECT_EQ(Clearable(given)->ClearToOpaqueBlack(), RN::kResult_ClearFailed);

    const auto sized = CreateHostVideoFrame(kPixelFormat_Bayer_RGGB, 8, 8, {.mDataSize = 100});
    EXPECT_EQ(IB::GetUnderlyingRecycledMemoryPixelDataFromVideoFrame(sized)->GetData(), Memory(sized)->GetPixelData());

    const auto picture = CreateHostVideoFrame(kBGRA, 1, 1);
    // Gives the copied pixel a known value: alpha in the top byte is 0 and the colours are ff.
    Clearable(picture)->ClearToTransparentWhite();
    const auto copy = IB::GetUnderlyingRecycledMemoryPixelDataFromVideoFrame(picture);
    EXPECT_EQ(*static_cast<const uint32_t*>(copy->GetData()), 0x00ffffffU);

    EXPECT_FALSE(IB::GetUnderlyingRecycledMemoryPixelDataFromVideoFrame(nullptr));
}

TEST(HostVideoFrame, NativeRectanglesAreTheReductionsThatTheCPUMakes)
{
    // Against a frame of 64 by 48, 32 by 24 is a half and 8 by 6 an eighth. The rectangle from 1,1
    // to 33,25 has the size of a half but not its origin. Halving the height alone is native only
    // for the planar field format.
    const struct
    {
        PixelFormat mFormat;
        CRect mRect;
        bool mIsNative;
    } cases[] = {
        {kPrivate, {0, 0, 64, 48}, true},
        {kPrivate, {0, 0, 32, 24}, false},
        {kPixelFormat_RED_Raw, {0, 0, 32, 24}, false},
        {kBGRA, {0, 0, 32, 24}, true},
        {kBGRA, {0, 0, 8, 6}, true},
        {kBGRA, {1, 1, 33, 25}, false},
        {kBGRA, {0, 0, 33, 24}, false},
        {kBGRA, {0, 0, 64, 24}, false},
        {kPlanar, {0, 0, 64, 24}, true},
        {kBGRA, {}, false},
    };
    // 65536 bytes suffice for each case, and the raw format cannot be created without a size.
    for (const auto& test : cases) {
        EXPECT_EQ(CreateHostVideoFrame(test.mFormat, 64, 48, {.mDataSize = 65536})->IsRectNative(test.mRect),
                  test.mIsNative)
            << "case " << &test - cases;
    }
}

TEST(VideoFrameSupport, AShutdownTooManyIsIgnored)
{
    // If the surplus call drove a count below zero, the single Initialize after it would not be
    // enough.
    IB::Shutdown();
    IB::Initialize();
    EXPECT_TRUE(IB::IsInitialized());
    IB::Shutdown();
    EXPECT_FALSE(IB::IsInitialized());
}

} // namespace
