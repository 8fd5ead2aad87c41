/*
 * Launches one kernel that takes an image from a source to a destination of the same format and
 * size, each with its own pitch. If a target depth is given, the kernel also receives the code
 * that white has at that depth.
 */
#include "Zuraver/ReduceBitDepth.h"

#include "ImageProcessing/Dispatch.h"

namespace ZV {
namespace {

const CachedKernel kReduceBitDepth("ReduceBitDepth", "ReduceBitDepthKernel");

// Passed both when no depth is given and when CodeOfWhite does not list the depth.
constexpr int kNoRounding = 0;

int CodeOfWhite(moxmediatypes::ChannelBitDepth depth)
{
    switch (depth) {
    case moxmediatypes::kChannelBitDepth_8:
        return 255;
    case moxmediatypes::kChannelBitDepth_10:
        return 1023;
    // White is 2^15 here, not 2^15 - 1, unlike the other depths, where 10 bits give 1023.
    case moxmediatypes::kChannelBitDepth_15:
        return 32768;
    case moxmediatypes::kChannelBitDepth_16:
        return 65535;
    default:
        return kNoRounding;
    }
}

} // namespace

Result ReduceBitDepth(const DevicePtr& device, const void* source, int sourceRowBytes, void* destination,
                      int destinationRowBytes, PixelFormat format, int width, int height, bool clamp,
                      boost::optional<moxmediatypes::ChannelBitDepth> depth)
{
    // Comes before the operand checks, so an empty image succeeds whatever the device and pointers
    // are.
    if (IsEmpty(width, height))
        return kResult_Success;
    if (const Result refusal = CheckOperands(device, format, width, height,
                                             {{source, sourceRowBytes}, {destination, destinationRowBytes}}))
        return refusal;
    return LaunchKernel(*device, kReduceBitDepth, Cover(*device, width, height), source, destination,
                        PitchInPixels(sourceRowBytes, format), PitchInPixels(destinationRowBytes, format), format,
                        width, height, clamp, depth ? CodeOfWhite(*depth) : kNoRounding);
}

} // namespace ZV
