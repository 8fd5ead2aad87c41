/*
 * Works out from the operands' geometry whether a buffer operation has to refuse them, and gives
 * it buffers sized to that geometry. `Add` collects operands with pitches drawn from the input.
 * `Run` then finds that the call must be refused, that it costs too much and is skipped, or that
 * it may go either way. The last operand is the destination, so its buffer is made apart and, if
 * small enough, checked after a refusal. At least one operand has to be there before `Run`.
 */
#include "BufferCall.h"

#include "DeviceBuffer.h"
#include "Drivers/CUDA.h"

#include <moxmediatypes/PixelFormatSize.h>

#include <algorithm>
#include <optional>

namespace ZV::Fuzzing {
namespace {

constexpr int64_t kMostPixelsToRun = 1 << 13;
constexpr int64_t kMostBytesToWatch = 1 << 18;
/// Beyond 32 bits, so that an address which is worked out in fewer goes astray.
constexpr int64_t kMostBytes = int64_t{5} << 30;

// A kernel counts rows and pitch in 24 signed bits and elements in 32, and none has elements larger than a float pixel.
constexpr int64_t kIndexLimit = 1 << 23;
constexpr int64_t kLargestElement = sizeof(float4);

/// The bytes of a row up to a column, without padding.
int64_t BytesUpTo(const Area& area, int64_t column)
{
    // V210 keeps six pixels in 16 bytes, and a started group counts as a whole one: column 7 gives
    // 32.
    if (area.mFormat.IsV210())
        return (column + 5) / 6 * 16;
    if (area.mChannels != 0)
        return column * area.mChannels * area.mFormat.BitsPerChannel() / 8;
    // An odd column in 4:2:2 is rounded up to the pair: at two bytes a pixel, column 3 gives 6 + 2
    // = 8.
    return column * area.mFormat.BytesPerPixel() +
           (area.mFormat.Layout() == moxmediatypes::kPixelLayout_422 ? column % 2 * area.mFormat.BytesPerPixel() : 0);
}

int64_t Right(const Area& area)
{
    return int64_t{area.mX} + area.mWidth;
}

int64_t Bottom(const Area& area)
{
    return int64_t{area.mY} + area.mHeight;
}

bool IsEmpty(const Operand& operand)
{
    return operand.mWidth < 1 || operand.mHeight < 1;
}

bool IsMalformed(const Operand& operand)
{
    // The pitch has to reach the right edge, `mX` included, and may equal it.
    return operand.mX < 0 || operand.mY < 0 || operand.mOffset < 0 ||
           (!operand.mFormat.HasPacking() && operand.mRowBytes < BytesUpTo(operand, Right(operand)));
}

bool IsBeyondKernels(const Operand& operand)
{
    return Bottom(operand) >= kIndexLimit ||
           (!operand.mFormat.HasPacking() && (operand.mRowBytes >= kIndexLimit * kLargestElement ||
                                              operand.mRowBytes * Bottom(operand) > INT32_MAX * kLargestElement));
}

/// At least 1.
int64_t BytesNeeded(const Operand& operand)
{
    if (IsEmpty(operand) || IsMalformed(operand))
        return 1;
    if (operand.mFormat.HasPacking())
        return static_cast<int64_t>(PixelFormatSize(operand.mFormat, operand.mWidth, operand.mHeight));
    // The last row counts only up to its right edge. With a pitch of 64, three rows from `mY` 2
    // and a right edge at byte 40, that is 4 * 64 + 40 = 296.
    const int64_t lastRow = operand.mOffset + (Bottom(operand) - 1) * operand.mRowBytes;
    return std::max<int64_t>(lastRow + BytesUpTo(operand, Right(operand)), 1);
}

bool IsTooLargeToRun(const Operand& operand)
{
    return !IsEmpty(operand) &&
           (int64_t{operand.mWidth} * operand.mHeight > kMostPixelsToRun || BytesNeeded(operand) > kMostBytes);
}

/// Costs nothing until it is touched.
DriverHandle<void*> AllocateUnfilled(int64_t bytes)
{
    CUdeviceptr address = 0;
    Expect((CUDA().cuMemAlloc || LoadCUDADriver(0, kCUDAApiVersion) == CUDA_SUCCESS) &&
               CUDA().cuMemAlloc(&address, bytes) == CUDA_SUCCESS,
           "there is no memory for an operand");
    return Own(ToPointer(address), [](void* buffer) { CUDA().cuMemFree(ToDeviceAddress(buffer)); });
}

} // namespace

const Operand& BufferCall::Add(const Area& area)
{
    const uint64_t tight = BytesUpTo(area, Right(area));
    const uint64_t padding = BytesUpTo(area, 1) * mInput.Int(0, 3);
    // The returned reference stays valid as more operands are added, since a deque does not move
    // its elements when it grows at the end.
    return mOperands.emplace_back(Operand{area, static_cast<int>(mInput.Near(tight + padding))});
}

void BufferCall::Run(const std::function<Result()>& operation)
{
    const auto any = [&](bool (*is)(const Operand&)) { return std::ranges::any_of(mOperands, is); };
    // An empty operand lifts the demand for a refusal, even beside a malformed one. A refusal that
    // was not demanded is accepted too.
    const bool mustRefuse = !any(IsEmpty) && (any(IsMalformed) || (!mAllowsAnySize && any(IsBeyondKernels)));
    if (!mustRefuse && (mIsSlow || any(IsTooLargeToRun)))
        return;
    // A call that must be refused has no business in its buffers, so one byte each will do,
    // whatever size the geometry claims.
    const auto sizeOf = [&](const Operand& operand) { return mustRefuse ? 1 : BytesNeeded(operand); };

    std::vector<DriverHandle<void*>> buffers;
    const auto allocate = [&](int64_t bytes) { return buffers.emplace_back(AllocateUnfilled(bytes)).get(); };
    for (Operand& operand : mOperands) {
        if (&operand != &mOperands.back())
            operand.mBuffer = allocate(sizeOf(operand));
    }

    const bool isInPlace = mInput.Rarely();
    // In place, the first operand shares this buffer, so it has to hold the larger of the two.
    const int64_t bytes = std::max(sizeOf(mOperands.back()), isInPlace ? sizeOf(mOperands.front()) : 0);
    std::optional<Testing::DeviceBuffer> watched;
    mOperands.back().mBuffer = bytes <= kMostBytesToWatch ? watched.emplace(mDevice, bytes).Get() : allocate(bytes);
    if (isInPlace)
        mOperands.front().mBuffer = mOperands.back().mBuffer;

    const bool isRefused = Failed(operation());
    Expect(isRefused || !mustRefuse, "bad geometry was not refused");
    Expect(!isRefused || !watched || watched->IsUntouched(), "a refused operation wrote to its destination");
}

} // namespace ZV::Fuzzing
