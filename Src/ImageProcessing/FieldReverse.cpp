/*
 * Checks a source and a destination of the same format and size and launches the kernel that
 * writes the image to the destination with its fields reversed.
 */
#include "Zuraver/FieldReverse.h"

#include "ImageProcessing/Dispatch.h"

namespace ZV {
namespace {

const CachedKernel kFieldReverse("FieldReverse", "FieldReverseKernel");

} // namespace

Result FieldReverse(const DevicePtr& device, const void* source, int sourceRowBytes, void* destination,
                    int destinationRowBytes, PixelFormat format, int width, int height)
{
    if (IsEmpty(width, height))
        return kResult_Success;
    if (const Result refusal = CheckOperands(device, format, width, height,
                                             {{source, sourceRowBytes}, {destination, destinationRowBytes}}))
        return refusal;
    // Work items run in no fixed order, so working in place could read rows that have already been
    // replaced.
    if (source == destination)
        return kResult_Failure;
    return LaunchKernel(*device, kFieldReverse, Cover(*device, width, height), source, destination,
                        PitchInPixels(sourceRowBytes, format), PitchInPixels(destinationRowBytes, format), format,
                        width, height);
}

} // namespace ZV
