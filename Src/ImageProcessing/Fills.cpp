/*
 * Fills a rectangle of an image with one colour by launching a kernel over that rectangle alone.
 * The named fills only supply a colour, with alpha as its fourth component, and leave the checks
 * to FillWithColor.
 */
#include "Zuraver/Fills.h"

#include "ImageProcessing/Dispatch.h"

namespace ZV {
namespace {

const CachedKernel kFillWithColor("Fills", "FillWithColorKernel");

} // namespace

Result FillWithColor(const DevicePtr& device, const void* buffer, int rowBytes, PixelFormat format, int x, int y,
                     int width, int height, float4 color)
{
    if (IsEmpty(width, height))
        return kResult_Success;
    // The position goes into the operand, so the check knows where the rectangle lies as well as
    // how large it is.
    if (const Result refusal = CheckOperands(device, format, width, height, {{buffer, rowBytes, x, y}}))
        return refusal;
    // The grid starts at zero, so the kernel has to add x and y. A 100 by 50 fill at (10, 20)
    // touches columns 10 to 109 and rows 20 to 69.
    return LaunchKernel(*device, kFillWithColor, Cover(*device, width, height), buffer, PitchInPixels(rowBytes, format),
                        format, x, y, width, height, color);
}

Result FillWithOpaqueBlack(const DevicePtr& device, const void* buffer, int rowBytes, PixelFormat format, int x, int y,
                           int width, int height)
{
    return FillWithColor(device, buffer, rowBytes, format, x, y, width, height, {0, 0, 0, 1});
}

Result FillWithOpaqueWhite(const DevicePtr& device, const void* buffer, int rowBytes, PixelFormat format, int x, int y,
                           int width, int height)
{
    return FillWithColor(device, buffer, rowBytes, format, x, y, width, height, {1, 1, 1, 1});
}

Result FillWithTransparentBlack(const DevicePtr& device, const void* buffer, int rowBytes, PixelFormat format, int x,
                                int y, int width, int height)
{
    return FillWithColor(device, buffer, rowBytes, format, x, y, width, height, {0, 0, 0, 0});
}

Result FillWithTransparentWhite(const DevicePtr& device, const void* buffer, int rowBytes, PixelFormat format, int x,
                                int y, int width, int height)
{
    // The colour is not multiplied by alpha, so these pixels differ from transparent black in
    // their colour channels.
    return FillWithColor(device, buffer, rowBytes, format, x, y, width, height, {1, 1, 1, 0});
}

} // namespace ZV
