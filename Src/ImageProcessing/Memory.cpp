/*
 * Copies pixels between device buffers, and from a buffer to an OpenCL image. Formats that the
 * kernels can read are copied by a kernel launch; other formats, and copies within one buffer, go
 * through CopyRows to the driver's own routine. The public functions first settle empty sizes and
 * refuse bad operands, then turn byte strides into the pixel or texel pitches that the kernels
 * expect. ByteRows is the common description of a region for the driver's routine.
 */
#include "Zuraver/Memory.h"

#include "Device/DeviceContext.h"
#include "ImageProcessing/Dispatch.h"

#include <CL/cl.h>
#include <moxmediatypes/PixelFormatSize.h>

namespace ZV {
namespace {

const CachedKernel kCopyMemory2D("Memory", "CopyMemory2DKernel");
const CachedKernel kCopyRect("Memory", "CopyRectKernel");
const CachedKernel kCopyBufferToImage("Memory", "CopyBufferToImageKernel");

/// Copies with the driver's own routine, which takes any format. Within one buffer the rows go by way of a scratch
/// buffer, since no order of work items is safe where they overlap.
Result CopyRows(const Device& device, const ByteRows& source, const ByteRows& destination, size_t widthInBytes,
                size_t rows)
{
    DriverQueue& queue = GetDriverQueue(device);
    // Compares the buffers and not their offsets: two regions of one buffer take the scratch route
    // even when they do not overlap.
    if (source.mBuffer != destination.mBuffer)
        return queue.CopyRows(source, destination, widthInBytes, rows);
    // Source and target are the very same bytes, so there is nothing to move.
    if (source.mOffset == destination.mOffset && source.mRowBytes == destination.mRowBytes)
        return kResult_Success;

    const auto scratch = AllocateScratchBuffer(device, widthInBytes * rows);
    if (!scratch)
        return kResult_OutOfMemory;
    // The rows lie in the scratch buffer without gaps, whatever the strides of the two regions
    // are.
    const ByteRows between{scratch.get(), 0, widthInBytes};
    if (const Result failure = queue.CopyRows(source, between, widthInBytes, rows))
        return failure;
    return queue.CopyRows(between, destination, widthInBytes, rows);
}

ByteRows RowsAt(const void* buffer, int rowBytes, int64_t offset)
{
    return {buffer, static_cast<size_t>(offset), static_cast<size_t>(rowBytes)};
}

// Multiplies in 64 bits, because an int is too small for far rows: row 10,000 at 245,760 bytes a
// row starts at byte 2,457,600,000.
ByteRows RowsAt(const Operand& operand, PixelFormat format)
{
    return RowsAt(operand.mBuffer, operand.mRowBytes,
                  int64_t{operand.mY} * operand.mRowBytes + int64_t{operand.mX} * format.BytesPerPixel());
}

/// The bytes of one channel, when the format's memory is the texels of its OpenCL image; otherwise 0.
int ImageChannelBytes(PixelFormat format)
{
    // 4:4:4 without a fourth channel means three channels to a pixel. ChannelCount knows only
    // texels of one, two or four, so such a format is turned away.
    const bool hasThreeChannels = format.Layout() == moxmediatypes::kPixelLayout_444 && !format.HasFourthChannel();
    if (!format.IsConcrete() || hasThreeChannels)
        return 0;
    const moxmediatypes::ChannelBitDepth depth = format.Depth();
    const bool isImageType = depth == moxmediatypes::kChannelBitDepth_8 ||
                             depth == moxmediatypes::kChannelBitDepth_16 ||
                             (depth == moxmediatypes::kChannelBitDepth_32 && format.IsFloat());
    return isImageType ? format.BitsPerChannel() / 8 : 0;
}

// Every order other than CL_R and CL_RG counts as four channels, so this holds only for the orders
// that GetCLImageFormat returns for formats accepted by ImageChannelBytes.
int ChannelCount(cl_channel_order order)
{
    return order == CL_R ? 1 : order == CL_RG ? 2 : 4;
}

} // namespace

Result FastDeviceMemcpy2D(const DevicePtr& device, const void* source, int sourceRowBytes, void* destination,
                          int destinationRowBytes, PixelFormat format, int width, int height)
{
    return FastDeviceMemcpy2DWithOffsets(device, source, sourceRowBytes, 0, destination, destinationRowBytes, 0, format,
                                         width, height);
}

Result FastDeviceMemcpy2DWithOffsets(const DevicePtr& device, const void* source, int sourceRowBytes, int sourceOffset,
                                     void* destination, int destinationRowBytes, int destinationOffset,
                                     PixelFormat format, int width, int height)
{
    // Comes before all other checks, so an empty copy succeeds even with null pointers or an
    // unusable device.
    if (IsEmpty(width, height))
        return kResult_Success;
    if (!IsUsable(device) || !source || !destination || sourceOffset < 0 || destinationOffset < 0)
        return kResult_Failure;
    if (format.BytesPerPixel() == 0 || format.HasPacking())
        return kResult_Unsupported;
    // The division drops any remainder. The driver's route below multiplies the units back instead
    // of using the raw offsets, so both routes start at the same byte.
    const int sourceUnits = sourceOffset / kOffsetUnit;
    const int destinationUnits = destinationOffset / kOffsetUnit;

    // A copy within one buffer takes the driver's way, after the same checks.
    if (HasKernelPixels(*device, format)) {
        if (const Result refusal = CheckOperands(device, format, width, height,
                                                 {{source, sourceRowBytes}, {destination, destinationRowBytes}}))
            return refusal;
        // When the buffers are the same, control leaves this block and reaches CopyRows below,
        // which can cope with overlapping rows.
        if (source != destination) {
            return LaunchKernel(*device, kCopyMemory2D, Cover(*device, width, height), source, destination,
                                PitchInPixels(sourceRowBytes, format), sourceUnits,
                                PitchInPixels(destinationRowBytes, format), destinationUnits, format, width, height);
        }
    }

    // A 4:2:2 row of odd width still ends in a whole pair.
    const uint64_t widthInBytes = moxmediatypes::PixelFormatSize(format, width, 1);
    // The comparison is signed on purpose of the strides: a negative one is refused here, whereas
    // an unsigned comparison would turn it into a huge number and let it pass.
    if (static_cast<int64_t>(widthInBytes) > std::min(sourceRowBytes, destinationRowBytes))
        return kResult_Failure;
    // Passes the height as a row count and the width in bytes, so the driver needs to know nothing
    // about the pixel format.
    return CopyRows(*device, RowsAt(source, sourceRowBytes, sourceUnits * kOffsetUnit),
                    RowsAt(destination, destinationRowBytes, destinationUnits * kOffsetUnit), widthInBytes,
                    static_cast<size_t>(height));
}

Result DeviceCopyRect(const DevicePtr& device, const void* source, int sourceRowBytes, void* destination,
                      int destinationRowBytes, PixelFormat format, int sourceX, int sourceY, int destinationX,
                      int destinationY, int width, int height)
{
    if (IsEmpty(width, height))
        return kResult_Success;
    const Operand from{source, sourceRowBytes, sourceX, sourceY};
    const Operand to{destination, destinationRowBytes, destinationX, destinationY};
    if (const Result refusal = CheckOperands(device, format, width, height, {from, to}))
        return refusal;

    // The kernel's work items run in no fixed order and could overwrite pixels that others have
    // yet to read, so a move within one buffer goes by way of CopyRows.
    if (source == destination) {
        return CopyRows(*device, RowsAt(from, format), RowsAt(to, format),
                        moxmediatypes::PixelFormatSize(format, width, 1), static_cast<size_t>(height));
    }
    return LaunchKernel(*device, kCopyRect, Cover(*device, width, height), source, destination,
                        PitchInPixels(sourceRowBytes, format), PitchInPixels(destinationRowBytes, format), format,
                        sourceX, sourceY, destinationX, destinationY, width, height);
}

Result CopyBufferToImage(const DevicePtr& device, const void* source, int sourceOffset, int sourceRowBytes,
                         PixelFormat format, void* image, int width, int height, bool swapRedAndBlue, bool premultiply)
{
    // Unlike the buffer copies, this tests the device ahead of the size, so an empty copy on
    // anything but a usable OpenCL device still fails.
    if (!IsUsable(device) || device->GetFramework() != kDeviceFramework_OpenCL)
        return kResult_Failure;
    if (IsEmpty(width, height))
        return kResult_Success;
    const int channelBytes = ImageChannelBytes(format);
    if (channelBytes == 0)
        return kResult_Unsupported;
    const cl_image_format imageFormat = GetCLImageFormat(format);
    // Four channels of 8 bits make a texel of 4 bytes, and so do two channels of 16 bits.
    const int texelBytes = channelBytes * ChannelCount(imageFormat.image_channel_order);
    // The offset need only be a multiple of one channel, not of a whole texel. The kernel receives
    // it in bytes, while the row stride is handed over in texels.
    if (!image || sourceOffset < 0 || sourceOffset % channelBytes != 0 ||
        !IsAddressable({source, sourceRowBytes}, texelBytes, width, height))
        return kResult_Failure;

    return LaunchKernel(*device, kCopyBufferToImage, Cover(*device, width, height), source, sourceOffset,
                        sourceRowBytes / texelBytes, imageFormat.image_channel_order,
                        imageFormat.image_channel_data_type, swapRedAndBlue, premultiply, image, width, height);
}

// Refuses every call: a Texture cannot be the target of this copy, whatever the arguments are.
Result CopyBufferToImage(const DevicePtr&, const void*, int, int, PixelFormat, Texture&, int, int, int)
{
    return kResult_Unsupported;
}

} // namespace ZV
