/*
 * Points a CUDA texture reference at a pixel buffer, copying the pixels only where the device's
 * alignments leave no other way. LoadCUDATexture has to run first: it stores the reference and the
 * alignments in the Texture, and a bind without a reference fails. BindCUDATexture then picks
 * among the source itself, an aligned address a few texels before it, with mOffset holding the
 * distance, and an aligned copy that mAlignedCopy owns. Each choice ends in SetAddress, which sets
 * the modes again before the address.
 */
#include "Device/DeviceContext.h"
#include "Drivers/CUDA.h"
#include "ImageProcessing/Dispatch.h"
#include "ImageProcessing/TextureBinding.h"
#include "Support/Rounding.h"

namespace ZV {
namespace {

// SetModes casts the library's values straight to the driver's enums, which is right only while
// the numbers agree.
static_assert(kTextureAddress_Clamp == CU_TR_ADDRESS_MODE_CLAMP && kTextureAddress_Border == CU_TR_ADDRESS_MODE_BORDER);
static_assert(kTextureFilter_Point == CU_TR_FILTER_MODE_POINT && kTextureFilter_Linear == CU_TR_FILTER_MODE_LINEAR);

struct Texel
{
    CUarray_format mFormat;
    int mChannelBytes;
    int mChannelCount;

    int Bytes() const { return mChannelBytes * mChannelCount; }
};

Texel TexelOf(const TextureSource& source)
{
    const PixelFormat format = source.mFormat;
    int channels = source.mChannelCount;
    // A count of 0 leaves the choice to the format: 4 channels for 4:4:4, 2 for
    // kPixelFormat_GPU_UV_32f, and 1 for the rest.
    if (channels == 0)
        channels = format.Layout() == moxmediatypes::kPixelLayout_444 ? 4 : format == kPixelFormat_GPU_UV_32f ? 2 : 1;

    if (format.Depth() == moxmediatypes::kChannelBitDepth_16)
        return {format.IsFloat() ? CU_AD_FORMAT_HALF : CU_AD_FORMAT_UNSIGNED_INT16, 2, channels};
    if (!format.IsFloat() && format.Depth() == moxmediatypes::kChannelBitDepth_8)
        return {CU_AD_FORMAT_UNSIGNED_INT8, 1, channels};
    if (!format.IsFloat() && format.Depth() == moxmediatypes::kChannelBitDepth_32)
        return {CU_AD_FORMAT_UNSIGNED_INT32, 4, channels};
    return {CU_AD_FORMAT_FLOAT, 4, channels};
}

/// For a device that would not say, an alignment that every device accepts.
size_t AlignmentOrSafe(int32_t alignment)
{
    constexpr size_t kSafeAlignment = 512;
    return alignment > 0 ? static_cast<size_t>(alignment) : kSafeAlignment;
}

CUresult SetModes(const Texture& texture)
{
    const auto reference = static_cast<CUtexref>(texture.mTextureReference);
    for (const int dimension : {0, 1}) {
        if (const CUresult failure =
                CUDA().cuTexRefSetAddressMode(reference, dimension, static_cast<CUaddress_mode>(texture.mAddressMode)))
            return failure;
    }
    return CUDA().cuTexRefSetFilterMode(reference, static_cast<CUfilter_mode>(texture.mFilterMode));
}

Result SetAddress(const Texture& texture, const TextureSource& source, CUdeviceptr base, size_t rowBytes)
{
    // The reference is the module's, and another record of it may have set other modes.
    if (const CUresult failure = SetModes(texture))
        return ToResult(failure);
    const Texel texel = TexelOf(source);
    // The leading texels count as part of the width, so mOffset has to be set before this: an
    // offset of 4 and a width of 1920 describe 1924 texels.
    const CUDA_ARRAY_DESCRIPTOR descriptor{static_cast<size_t>(texture.mOffset) + static_cast<size_t>(source.mWidth),
                                           static_cast<size_t>(source.mHeight), texel.mFormat,
                                           static_cast<unsigned>(texel.mChannelCount)};
    return ToResult(
        CUDA().cuTexRefSetAddress2D(static_cast<CUtexref>(texture.mTextureReference), &descriptor, base, rowBytes));
}

Result BindAlignedCopy(const Device& device, Texture& texture, const TextureSource& source, size_t widthInBytes)
{
    const size_t baseAlignment = AlignmentOrSafe(texture.mBaseAddressAlignment);
    // 1000 bytes with an alignment of 32 give rows of 1024.
    const size_t rowBytes = RoundUp(widthInBytes, AlignmentOrSafe(texture.mRowByteAlignment));
    const auto rows = static_cast<size_t>(source.mHeight);
    // The driver promises its allocations less alignment than a texture needs.
    texture.mAlignedCopy = AllocateScratchBuffer(device, rowBytes * rows + baseAlignment - 1);
    if (!texture.mAlignedCopy)
        return kResult_OutOfMemory;

    // Rounding up skips at most baseAlignment - 1 bytes, which is the surplus allocated above:
    // with 512, 0x1010 becomes 0x1200.
    const CUdeviceptr base = RoundUp(ToDeviceAddress(texture.mAlignedCopy.get()), baseAlignment);
    const ByteRows from{source.mBuffer, static_cast<size_t>(source.mOffset), static_cast<size_t>(source.mRowBytes)};
    // Only widthInBytes of each row is copied; the padding that follows it is left out.
    if (const Result failure =
            GetDriverQueue(device).CopyRows(from, {ToPointer(base), 0, rowBytes}, widthInBytes, rows))
        return failure;
    return SetAddress(texture, source, base, rowBytes);
}

} // namespace

void LoadCUDATexture(Device& device, const char* module, const char* name, Texture& texture)
{
    const auto loaded = static_cast<CUmodule>(module && name ? device.FindModule(module) : nullptr);
    CUtexref reference = nullptr;
    if (loaded && CUDA().cuModuleGetTexRef(&reference, loaded, name) == CUDA_SUCCESS) {
        texture.mTextureReference = reference;
        // A reference that refuses its modes is dropped, so later binds stop at their first check.
        if (SetModes(texture) != CUDA_SUCCESS)
            texture.mTextureReference = nullptr;
    }

    const CUdevice ordinal = ToCUDADevice(device.GetDeviceHandle());
    texture.mBaseAddressAlignment = GetCUDADeviceAttribute(ordinal, CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT);
    texture.mRowByteAlignment = GetCUDADeviceAttribute(ordinal, CU_DEVICE_ATTRIBUTE_TEXTURE_PITCH_ALIGNMENT);
    texture.mRowPixelAlignment = 1;
}

Result BindCUDATexture(const Device& device, Texture& texture, const TextureSource& source, TextureOrigin origin)
{
    if (!texture.mTextureReference)
        return kResult_OutOfMemory;
    const int texelBytes = TexelOf(source).Bytes();
    if (!source.RowsHold(texelBytes))
        return kResult_Failure;
    // A leftover offset would widen the descriptor of an aligned copy, which starts at its first
    // pixel.
    texture.mOffset = 0;
    texture.mAlignedCopy.reset();

    const CUdeviceptr start = ToDeviceAddress(source.mBuffer) + source.mOffset;
    // Bytes from the last aligned address to the start: 0x1210 with an alignment of 512 gives 16,
    // or 4 texels of 4 bytes.
    const size_t lead = start % AlignmentOrSafe(texture.mBaseAddressAlignment);
    const size_t widthInBytes = static_cast<size_t>(source.mWidth) * texelBytes;
    const auto rowBytes = static_cast<size_t>(source.mRowBytes);
    // The bytes before the start become the first texels of each row, which must still fit in the pitch.
    const bool mayLead = origin == TextureOrigin::kMayBeOffset && texture.mBaseAddressAlignment > 0 &&
                         lead % texelBytes == 0 && lead + widthInBytes <= rowBytes &&
                         FitsTexture(device, static_cast<int64_t>(lead / texelBytes) + source.mWidth, source.mHeight);
    // Moving the start back cannot mend a misaligned pitch, so that takes a copy even when lead is
    // 0.
    if ((lead != 0 && !mayLead) || rowBytes % AlignmentOrSafe(texture.mRowByteAlignment) != 0)
        return BindAlignedCopy(device, texture, source, widthInBytes);

    texture.mOffset = static_cast<int32_t>(lead / texelBytes);
    return SetAddress(texture, source, start - lead, rowBytes);
}

} // namespace ZV
