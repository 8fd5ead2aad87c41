// The checks that every buffer operation makes before it enqueues anything, in 64-bit arithmetic.
#pragma once

#include "Support/PixelFormats.h"
#include "Zuraver/Device.h"

#include <initializer_list>

namespace ZV {

/// A buffer, and where in it the operation's rectangle starts.
struct Operand
{
    const void* mBuffer = nullptr;
    int mRowBytes = 0;
    int mX = 0;
    int mY = 0;
};

/// A kernel adds an offset to a pointer to float pixels, whatever the format, so it counts in this many bytes.
inline constexpr int kOffsetUnit = sizeof(float4);

/// An operation on nothing succeeds, before any other check.
constexpr bool IsEmpty(int width, int height)
{
    return width < 1 || height < 1;
}

/// The device exists, and has a context.
inline bool IsUsable(const DevicePtr& device)
{
    return device && device->HasContext();
}

/// Whether the kernels' ReadPixel and WritePixel can address the format on this device.
bool HasKernelPixels(const Device& device, PixelFormat format);

/// Whether the buffer exists, its rows are whole elements and hold the rectangle, and a kernel can index all of it:
/// rows and pitch within 24 signed bits, elements within 32.
bool IsAddressable(const Operand& operand, int elementBytes, int width, int height);

/// The usual checks of an operation on four-component pixels, for a rectangle of that size in each operand.
/// kResult_Unsupported for a format that fails HasKernelPixels, and kResult_Failure for whatever else is wrong.
Result CheckOperands(const DevicePtr& device, PixelFormat format, int width, int height,
                     std::initializer_list<Operand> operands);

/// A kernel indexes a row by elements: pixels, pixel pairs for 4:2:2, and groups of six for v210.
constexpr int PixelsPerElement(PixelFormat format)
{
    return format.IsV210() ? 6 : format.Layout() == moxmediatypes::kPixelLayout_422 ? 2 : 1;
}

/// 0 for a format that is not rows of elements.
constexpr int BytesPerElement(PixelFormat format)
{
    return format.IsV210() ? 16 : PixelsPerElement(format) * format.BytesPerPixel();
}

/// For a width of at least 1.
constexpr int ElementsInRow(int width, PixelFormat format)
{
    return (width - 1) / PixelsPerElement(format) + 1;
}

/// The pitch in elements, for a format that has them.
constexpr int PitchInPixels(int rowBytes, PixelFormat format)
{
    return rowBytes / BytesPerElement(format);
}

} // namespace ZV
