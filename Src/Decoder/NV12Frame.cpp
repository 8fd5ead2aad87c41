#include "Decoder/NV12Frame.h"

#include "ImageProcessing/Dispatch.h"
#include "Support/Rounding.h"

namespace ZV {
namespace {

const CachedKernel kCopy("PixelFormatConvert_NV12", "CopyNV12_Kernel");
const CachedKernel kFillFail("PixelFormatConvert_NV12", "NV12FillFail");

constexpr int kPairBytes = 2;
constexpr int kWordBytes = 4;

constexpr uint32_t PackYCbCr(uint32_t y, uint32_t cb, uint32_t cr)
{
    return y | cb << 8 | cr << 16;
}

struct ColorEncoding
{
    PixelFormat mField;
    PixelFormat mFrame;
    uint32_t mRed;
};

/// By range flag + 2 * matrix flag.
constexpr ColorEncoding kEncodings[] = {
    {kPixelFormat_NV12_FIELD_601_FullRange, kPixelFormat_NV12_FRAME_601_FullRange, PackYCbCr(76, 85, 255)},
    {kPixelFormat_NV12_FIELD_601, kPixelFormat_NV12_FRAME_601, PackYCbCr(81, 90, 240)},
    {kPixelFormat_NV12_FIELD_709_FullRange, kPixelFormat_NV12_FRAME_709_FullRange, PackYCbCr(54, 99, 255)},
    {kPixelFormat_NV12_FIELD_709, kPixelFormat_NV12_FRAME_709, PackYCbCr(63, 102, 240)},
};

/// A frame as its readers see it: both sides rounded up to even, and the chroma rows straight after the luma rows.
struct Layout
{
    explicit Layout(const VideoFrameRef& frame)
        : mData(ZUZ::InterfaceRef<IGPUVideoFrameMemoryAccess>(frame)->GetPixelData()),
          mPitch(static_cast<int>(RoundUp(frame->GetBounds().Width(), 2))),
          mLumaRows(static_cast<int>(RoundUp(frame->GetBounds().Height(), 2))),
          mRows(static_cast<int>(int64_t{mLumaRows} * 3 / 2))
    {}

    /// False for a size that the kernels cannot index.
    bool IsValid() const
    {
        return mPitch > 0 && mLumaRows > 0 && mRows > 0 &&
               IsAddressable({mData, mPitch}, kPairBytes, mPitch / kPairBytes, mRows);
    }

    const void* mData;
    int mPitch;
    int mLumaRows;
    int mRows;
};

} // namespace

PixelFormat SelectNV12Format(bool isVideoRange, bool is709, bool isInterlaced)
{
    const ColorEncoding& encoding = kEncodings[(isVideoRange ? 1 : 0) + (is709 ? 2 : 0)];
    return isInterlaced ? encoding.mField : encoding.mFrame;
}

uint64_t GetNV12FrameSize(int64_t width, int64_t height)
{
    return RoundUp(width, kWordBytes) * (RoundUp(height, 2) / 2 * 3);
}

Result CopyNV12(Device& device, const void* surface, uint32_t pitch, const VideoFrameRef& frame)
{
    const Layout layout(frame);
    const auto wordedRowBytes = static_cast<int64_t>(RoundUp(layout.mPitch, kWordBytes));
    const auto rowWords = static_cast<int>(wordedRowBytes / kWordBytes);
    if (!layout.IsValid() || !IsAddressable({surface, static_cast<int>(pitch)}, kWordBytes, rowWords, layout.mRows))
        return kResult_Failure;
    // The surface, its pitch in words, the luma rows (which the kernel has no need of, as chroma follows luma in both),
    // the frame, the words of a row, all rows, and whether the frame's pitch ends in half a word: the kernel then
    // writes pairs of bytes, and leaves out each row's last pair, which would run into the next row.
    return LaunchKernel(device, kCopy, Cover(device, rowWords, layout.mRows), surface, pitch / kWordBytes,
                        layout.mLumaRows, layout.mData, rowWords, layout.mRows, wordedRowBytes != layout.mPitch);
}

Result FillNV12WithRed(Device& device, const VideoFrameRef& frame)
{
    const Layout layout(frame);
    const PixelFormat format = frame->GetPixelFormat();
    const auto* encoding = std::find_if(std::begin(kEncodings), std::end(kEncodings), [&](const ColorEncoding& each) {
        return format == each.mField || format == each.mFrame;
    });
    if (!layout.IsValid() || encoding == std::end(kEncodings))
        return kResult_Failure;
    const int rowPairs = layout.mPitch / kPairBytes;
    // The frame, its pitch, its red, the pairs of a row, the luma rows and all rows. The sides are rounded up to even,
    // so that an odd frame is red to its last column and row, and the red comes as Y'CbCr for the format's range and
    // matrix, so that the kernel needs to know neither.
    return LaunchKernel(device, kFillFail, Cover(device, rowPairs, layout.mRows), layout.mData, layout.mPitch,
                        encoding->mRed, rowPairs, layout.mLumaRows, layout.mRows);
}

} // namespace ZV
