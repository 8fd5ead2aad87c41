/*
 * Turns a Bayer mosaic of float samples into the hub format, with one work item for each cell of 2
 * by 2 samples. The raw header supplies the sample offset, the clip levels and the gamma flag, and
 * Mosaic reduces the pattern to two flags that the kernels take. Below high quality one linear
 * kernel does the work. From high quality up, a green pass fills a scratch buffer, which a chroma
 * pass turns into the destination.
 */
#include "ImageProcessing/Convert/BayerHeader.h"
#include "ImageProcessing/Convert/Conversion.h"

namespace ZV {
namespace {

constexpr const char* kModule = "PixelFormatConvert_Bayer";
const CachedKernel kLinear(kModule, "PixelFormatConvert_Bayer_To_BGRA_4444_32f_Linear_Kernel", kResult_Unsupported);
const CachedKernel kGreen(kModule, "PixelFormatConvert_Bayer_To_BGRA_4444_32f_Vivara_Green_Kernel",
                          kResult_Unsupported);
const CachedKernel kChromaTweak(kModule, "PixelFormatConvert_Bayer_To_BGRA_4444_32f_Vivara_Chroma_Tweak_Kernel",
                                kResult_Unsupported);

constexpr int kSampleBytes = sizeof(float);

/// The source as the kernels see it. They know only the cell R G / G B, which every pattern becomes when it is read
/// bottom-up, or red and blue trade places, or both.
struct Mosaic
{
    // Offset and pitch are counted in samples, so a header offset of 4096 bytes becomes 1024. Odd
    // sizes lose their last column or row: 1921 by 1081 becomes 1920 by 1080, or 960 by 540 cells.
    Mosaic(const Conversion& conversion, const BayerHeader& header)
        : mOffset(header.mSampleOffset / kSampleBytes), mPitch(conversion.mSource.mRowBytes / kSampleBytes),
          mWidth(conversion.mWidth / 2 * 2), mHeight(conversion.mHeight / 2 * 2), mApplyGamma(header.mApplyGamma),
          mCells(Cover(*conversion.mDevice, mWidth / 2, mHeight / 2))
    {
        using namespace moxmediatypes;
        const PixelFormatName name = conversion.mSource.mFormat.mName;
        // GBRG is G B / R G, which read bottom-up is R G / G B. BGGR needs only red and blue
        // exchanged, and GRBG needs both steps. This relies on the even height, which makes the
        // bottom row the second row of a cell.
        mFlip = name == kPixelFormat_Bayer_GBRG.mName || name == kPixelFormat_Bayer_GRBG.mName;
        mSwap = name == kPixelFormat_Bayer_BGGR.mName || name == kPixelFormat_Bayer_GRBG.mName;
        const auto& levels = header.mClipLevels;
        // The clip levels follow their colours: when red and blue trade places, levels of 3, 2, 5
        // are passed as 5, 2, 3.
        mClip = {levels[mSwap ? 2 : 0], levels[1], levels[mSwap ? 0 : 2], 1.0f};
    }

    int mOffset;
    int mPitch;
    int mWidth;
    int mHeight;
    bool mApplyGamma;
    // Initialised from mWidth and mHeight, so it has to stay declared after them.
    LaunchShape mCells;
    bool mFlip = false;
    bool mSwap = false;
    float4 mClip{};
};

Result DemosaicBilinear(const Conversion& conversion, const Mosaic& mosaic)
{
    const ConversionSide& from = conversion.mSource;
    const ConversionSide& to = conversion.mDestination;
    // mFlip is passed once after the source's pitch and once after the destination's, since a
    // mosaic read bottom-up must also be written bottom-up to stay upright.
    return LaunchKernel(*conversion.mDevice, kLinear, mosaic.mCells, from.mBuffer, to.mBuffer, mosaic.mOffset,
                        mosaic.mPitch, mosaic.mFlip, from.mFormat, to.Pitch(), mosaic.mFlip, to.mFormat, mosaic.mWidth,
                        mosaic.mHeight, mosaic.mSwap, mosaic.mClip, BayerHeader::kMatrixIndex, mosaic.mApplyGamma);
}

Result DemosaicInTwoPasses(const Conversion& conversion, const Mosaic& mosaic)
{
    Device& device = *conversion.mDevice;
    const ConversionSide& from = conversion.mSource;
    const ConversionSide& to = conversion.mDestination;
    // Both kernels are looked up before any memory is taken, so the first pass is not run on a
    // device that lacks the second.
    if (!kGreen.Find(device) || !kChromaTweak.Find(device))
        return kResult_Unsupported;
    // The scratch image has rows as long as the destination's, so to.Pitch() serves for both. The
    // cast keeps the product out of int arithmetic.
    const auto scratch = AllocateScratchBuffer(device, static_cast<size_t>(to.mRowBytes) * conversion.mHeight);
    if (!scratch)
        return kResult_OutOfMemory;

    if (const Result failure = LaunchKernel(device, kGreen, mosaic.mCells, from.mBuffer, scratch.get(), mosaic.mOffset,
                                            mosaic.mPitch, mosaic.mFlip, from.mFormat, to.Pitch(), to.mFormat,
                                            mosaic.mWidth, mosaic.mHeight, mosaic.mSwap, mosaic.mApplyGamma))
        return failure;
    return LaunchKernel(device, kChromaTweak, mosaic.mCells, scratch.get(), to.mBuffer, from.mBuffer, to.Pitch(),
                        mosaic.mFlip, to.mFormat, mosaic.mWidth, mosaic.mHeight, mosaic.mSwap, mosaic.mClip,
                        BayerHeader::kMatrixIndex, mosaic.mApplyGamma);
}

} // namespace

Result ConvertBayer(const Conversion& conversion)
{
    if (const Result refusal = CheckHubSide(conversion, conversion.mDestination))
        return refusal;
    const ConversionSide& source = conversion.mSource;
    const int width = conversion.mWidth;
    const int height = conversion.mHeight;
    const auto header = BayerHeader::Read(conversion.mRawHeader.get());
    // The halved sizes are tested because an image one sample wide or high has no whole cell: 1 /
    // 2 is 0.
    if (!header || IsEmpty(width / 2, height / 2) ||
        !IsAddressable({source.mBuffer, source.mRowBytes}, kSampleBytes, width, height))
        return kResult_Failure;

    const Mosaic mosaic(conversion, *header);
    return conversion.mQuality < moxmediatypes::kRenderQuality_High ? DemosaicBilinear(conversion, mosaic)
                                                                    : DemosaicInTwoPasses(conversion, mosaic);
}

} // namespace ZV
