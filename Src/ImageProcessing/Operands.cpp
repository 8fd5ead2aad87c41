/*
 * Turns away operands that a kernel could not index. CheckOperands tests the device first, because
 * HasKernelPixels dereferences it, then the format, then each buffer through IsAddressable.
 */
#include "ImageProcessing/Operands.h"

namespace ZV {
namespace {

/// The largest factor of mul24.
constexpr int64_t kMaxIndexFactor = (1 << 23) - 1;

} // namespace

bool HasKernelPixels(const Device& device, PixelFormat format)
{
    if (IsHalfFloatHubFormat(format))
        return device.GetInfo().SupportsHalfFloats();
    return format.HasFourthChannel() && format.IsFloat() && format.Depth() == moxmediatypes::kChannelBitDepth_32;
}

bool IsAddressable(const Operand& operand, int elementBytes, int width, int height)
{
    // An element size of 0 is refused before the remainder would divide by it.
    if (!operand.mBuffer || operand.mX < 0 || operand.mY < 0 || elementBytes < 1 ||
        operand.mRowBytes % elementBytes != 0)
        return false;
    const int64_t pitch = operand.mRowBytes / elementBytes;
    const int64_t rows = int64_t{operand.mY} + height;
    // Both factors are bounded before they are multiplied, so the product fits 64 bits. A pitch of
    // 8000000 passes with 268 rows (2144000000) and fails with 269 (2152000000).
    return int64_t{operand.mX} + width <= pitch && pitch <= kMaxIndexFactor && rows <= kMaxIndexFactor &&
           pitch * rows <= INT32_MAX;
}

Result CheckOperands(const DevicePtr& device, PixelFormat format, int width, int height,
                     std::initializer_list<Operand> operands)
{
    if (!IsUsable(device))
        return kResult_Failure;
    if (!HasKernelPixels(*device, format))
        return kResult_Unsupported;
    for (const Operand& operand : operands) {
        if (!IsAddressable(operand, format.BytesPerPixel(), width, height))
            return kResult_Failure;
    }
    return kResult_Success;
}

} // namespace ZV
