// Images, with the two kinds that the runtimes lack:
//
// - Over a buffer. PoCL is given the buffer's own bytes. Oclgrind gets a copy before every kernel that reads it.
// - With two channels, on PoCL. They are widened to four: over a buffer, before every kernel that reads them.
#include "Bodies.h"

#include <array>
#include <climits>
#include <cstring>

namespace OpenCLSimulator {
namespace {

// Creates, reads and refreshes images, keeping in each Memory record the format and shape that the
// application asked for, while the runtime may hold a different image. RuntimeFormat and IsWidened
// decide that difference, and sizes and pitches on either side have to be computed with the
// matching format. CreateImage checks the request and, for an image over a buffer, lets
// CreateOverBuffer choose the storage. RefreshImage brings such an image up to date with its
// buffer, and has to be enqueued before anything that reads the image.
constexpr size_t kMaxExtent = 16384;

size_t ChannelSize(const cl_image_format& format)
{
    switch (format.image_channel_data_type) {
    case CL_UNORM_INT8:
    case CL_UNSIGNED_INT8:
        return 1;
    case CL_UNORM_INT16:
    case CL_UNSIGNED_INT16:
    case CL_HALF_FLOAT:
        return 2;
    case CL_UNSIGNED_INT32:
    case CL_FLOAT:
        return 4;
    default:
        throw Refusal{CL_IMAGE_FORMAT_NOT_SUPPORTED};
    }
}

// The size as the application sees it: CL_RG with half floats is 2 * 2 = 4 bytes. For the
// runtime's size of a widened image, pass the result of RuntimeFormat, which gives 8 here.
size_t PixelSize(const cl_image_format& format)
{
    switch (format.image_channel_order) {
    case CL_R:
        return ChannelSize(format);
    case CL_RG:
        return 2 * ChannelSize(format);
    case CL_RGBA:
    case CL_BGRA:
        return 4 * ChannelSize(format);
    default:
        throw Refusal{CL_IMAGE_FORMAT_NOT_SUPPORTED};
    }
}

bool IsWidened(const cl_image_format& format)
{
    return format.image_channel_order == CL_RG && !GetRuntime().mIsOclgrind;
}

// Only the order of the channels changes, never their type, so a widened pixel is exactly twice as
// large as the application's.
cl_image_format RuntimeFormat(const cl_image_format& format)
{
    return {IsWidened(format) ? CL_RGBA : format.image_channel_order, format.image_channel_data_type};
}

/// The bits of the value 1 in a channel, which is the alpha of an image that has none.
uint32_t BitsOfOne(const cl_image_format& format)
{
    switch (format.image_channel_data_type) {
    case CL_UNORM_INT8:
        return CL_UCHAR_MAX;
    case CL_UNORM_INT16:
        return CL_USHRT_MAX;
    case CL_HALF_FLOAT:
        return 0x3c00;
    case CL_FLOAT:
        return 0x3f800000;
    default:
        return 1;
    }
}

struct Widening
{
    const std::byte* mSource;
    std::byte* mDestination;
    cl_image_desc mShape;
    uint32_t mOne;
};

/// `Pair` is an integer that holds two channels.
template <typename Pair>
void CL_CALLBACK Widen(void* argument)
{
    const Widening job = *static_cast<const Widening*>(argument);
    // The low half of the pair is blue, left at 0, and the high half is alpha. For 8-bit channels
    // 255 << 8 gives 0xff00, which little-endian memory holds as 0 and then 255. The cast comes
    // before the shift because 32-bit channels are shifted by 32, which needs the 64-bit type.
    const auto blueAndAlpha = static_cast<Pair>(Pair(job.mOne) << (sizeof(Pair) / 2 * CHAR_BIT));
    const size_t width = job.mShape.image_width;
    for (size_t y = 0; y < job.mShape.image_height; ++y) {
        // Source rows lie a row pitch apart, in bytes, but the destination has no padding. Its
        // rows are 2 * width pairs long, since each widened pixel takes two.
        const auto* from = reinterpret_cast<const Pair*>(job.mSource + y * job.mShape.image_row_pitch);
        Pair* to = reinterpret_cast<Pair*>(job.mDestination) + 2 * y * width;
        for (size_t x = 0; x < width; ++x) {
            to[2 * x] = from[x];
            to[2 * x + 1] = blueAndAlpha;
        }
    }
}

/// Checks the format and the extent, and returns the size of the image without padding.
size_t TightSize(const cl_image_format& format, const cl_image_desc& shape)
{
    const bool isVolume = shape.image_type == CL_MEM_OBJECT_IMAGE3D;
    if (!isVolume && shape.image_type != CL_MEM_OBJECT_IMAGE2D)
        throw Misuse{CL_INVALID_IMAGE_DESCRIPTOR, "only images of two and three dimensions are simulated"};
    size_t size = PixelSize(format);
    // A two-dimensional image counts as one layer, whatever depth its descriptor holds. With each
    // extent at most 16384 and a pixel at most 16 bytes, the product stays within 2^46 and cannot
    // overflow a 64-bit size. Zero extents are refused, which CheckFitsBuffer needs for its
    // division by the height.
    for (const size_t extent : {shape.image_width, shape.image_height, isVolume ? shape.image_depth : 1}) {
        if (extent == 0 || extent > kMaxExtent)
            throw Refusal{CL_INVALID_IMAGE_SIZE};
        size *= extent;
    }
    return size;
}

void CheckFitsBuffer(const Memory& image, const Memory& buffer)
{
    const cl_image_desc& shape = image.mShape;
    const size_t pixelSize = PixelSize(image.mFormat);
    // The device states its alignment in pixels, and the checks below need bytes. With 64 pixels
    // of 8 bytes it is 512, so a row of 600 pixels (4800 bytes) needs a pitch of at least 5120.
    // PixelSize is never 0, so a zero here means that the device has no such alignment.
    const size_t alignment = image.mContext->mDevice->ImageAlignment() * pixelSize;
    if (alignment == 0)
        throw Misuse{CL_INVALID_OPERATION, "the device makes no images over buffers"};
    if (buffer.mIsImage || shape.image_type != CL_MEM_OBJECT_IMAGE2D)
        throw Misuse{CL_INVALID_IMAGE_DESCRIPTOR, "only a two-dimensional image can lie over a buffer"};
    if (shape.image_row_pitch % alignment != 0 || shape.image_row_pitch < shape.image_width * pixelSize)
        throw Misuse{CL_INVALID_IMAGE_DESCRIPTOR, "the row pitch is too small, or not aligned as the device demands"};
    if (reinterpret_cast<uintptr_t>(buffer.mHostPointer) % alignment != 0)
        throw Refusal{CL_INVALID_IMAGE_FORMAT_DESCRIPTOR};
    // Dividing avoids the overflow that pitch times height could have with a huge pitch. The last
    // row counts with its padding: 10000 bytes and 3 rows allow a pitch of up to 3333.
    if (shape.image_row_pitch > buffer.mSize / shape.image_height)
        throw Refusal{CL_INVALID_IMAGE_SIZE};
}

/// Images of one layout over one buffer hold the same pixels, so they share their storage: fresh pages for each would
/// cost many times what the widening does.
std::shared_ptr<std::byte> WidenedStorage(const Memory& image)
{
    const cl_image_desc& shape = image.mShape;
    const std::array<size_t, 4> layout{shape.image_width, shape.image_height, shape.image_row_pitch,
                                       image.mFormat.image_channel_data_type};
    Memory& buffer = *image.mParent;
    const std::lock_guard lock(buffer.mMutex);
    // Only the latest layout is remembered. A different one replaces the buffer's storage, but
    // images already made keep theirs through the shared pointer that CreateOverBuffer attached to
    // their handles. The lock keeps two threads from replacing it at once.
    if (buffer.mWidenedLayout != layout) {
        buffer.mWidened = AllocateStorage(TightSize(RuntimeFormat(image.mFormat), shape));
        buffer.mWidenedLayout = layout;
    }
    return buffer.mWidened;
}

cl_mem CreateOverBuffer(cl_context context, Memory& image)
{
    const Runtime& runtime = GetRuntime();
    const Memory& buffer = *image.mParent;
    const cl_image_format format = RuntimeFormat(image.mFormat);
    cl_image_desc shape = image.mShape;
    // The runtime is not told of the buffer. It gets a plain image, which shares memory with the
    // buffer only through the host pointer.
    shape.buffer = nullptr;

    std::shared_ptr<std::byte> widened;
    if (IsWidened(image.mFormat))
        widened = WidenedStorage(image);
    image.mStorage = widened ? widened.get() : buffer.mStorage;
    // Widened storage has no padding, and Oclgrind fills an image of its own, so the application's
    // pitch applies to neither. It stays only where the runtime reads the buffer's bytes directly.
    if (widened || runtime.mIsOclgrind)
        shape.image_row_pitch = 0;

    const cl_mem_flags flags = CL_MEM_READ_WRITE | (image.mStorage ? CL_MEM_USE_HOST_PTR : 0);
    cl_mem handle = Create(runtime.clCreateImage, context, flags, &format, &shape, image.mStorage);
    // This reference is given back by the deleter of the shared pointer below, so the buffer's
    // handle stays valid for as long as that pointer is kept.
    runtime.clRetainMemObject(buffer.mHandle);
    KeepWhileAlive(handle, std::shared_ptr<_cl_mem>(buffer.mHandle, runtime.clReleaseMemObject));
    if (widened)
        KeepWhileAlive(handle, std::move(widened));
    return handle;
}

} // namespace

cl_mem CreateImage(Call& call, cl_context context, cl_mem_flags flags, const cl_image_format* format,
                   const cl_image_desc* shape, void* hostPointer)
{
    if (!format || !shape || (shape->buffer && hostPointer))
        throw Misuse{CL_INVALID_IMAGE_DESCRIPTOR, "the format or the descriptor is missing, or does not fit"};
    // Has to come first: it rejects unknown formats and zero extents before any record is made or
    // any size is divided.
    const size_t size = TightSize(*format, *shape);
    // An image over a buffer gets a bare record, as its storage is that of its parent or the
    // widened copy.
    Memory& image = shape->buffer ? call.NewRecord<Memory>() : NewMemory(call, flags, size, hostPointer);
    image.mIsImage = true;
    image.mFormat = *format;
    image.mShape = *shape;
    if (shape->image_row_pitch == 0)
        image.mShape.image_row_pitch = shape->image_width * PixelSize(*format);

    if (shape->buffer) {
        // The buffer is hidden inside the descriptor, where the entry point's check of the
        // arguments does not see it, so it is checked here.
        image.mParent = call.Use<Memory>(shape->buffer);
        CheckFitsBuffer(image, *image.mParent);
        image.mFlags = flags;
        // Cannot overflow, since CheckFitsBuffer has found this product to be no larger than the
        // buffer.
        image.mSize = image.mShape.image_row_pitch * shape->image_height;
        return image.mHandle = CreateOverBuffer(context, image);
    }

    // The host memory holds two channels per pixel, which the runtime would read as four.
    if (hostPointer && IsWidened(*format))
        throw Refusal{CL_IMAGE_FORMAT_NOT_SUPPORTED};
    const cl_image_format runtimeFormat = RuntimeFormat(*format);
    return image.mHandle = Create(GetRuntime().clCreateImage, context, flags, &runtimeFormat, shape, hostPointer);
}

cl_mem CreateImage2D(Call& call, cl_context context, cl_mem_flags flags, const cl_image_format* format, size_t width,
                     size_t height, size_t rowPitch, void* hostPointer)
{
    // The empty last member leaves the buffer null, so CreateImage makes an image with storage of
    // its own. A depth of 0 does no harm, as TightSize ignores it in two dimensions.
    const cl_image_desc shape{CL_MEM_OBJECT_IMAGE2D, width, height, 0, 0, rowPitch, 0, 0, 0, {}};
    return CreateImage(call, context, flags, format, &shape, hostPointer);
}

cl_mem CreateImage3D(Call& call, cl_context context, cl_mem_flags flags, const cl_image_format* format, size_t width,
                     size_t height, size_t depth, size_t rowPitch, size_t slicePitch, void* hostPointer)
{
    const cl_image_desc shape{CL_MEM_OBJECT_IMAGE3D, width, height, depth, 0, rowPitch, slicePitch, 0, 0, {}};
    return CreateImage(call, context, flags, format, &shape, hostPointer);
}

cl_int GetImageInfo(Call& call, cl_mem handle, cl_image_info name, size_t room, void* value, size_t* size)
{
    const auto image = call.Use<Memory>(handle);
    // Format, pixel size, pitch and buffer are answered from the record, because the runtime's
    // image may differ. For CL_RG with floats the application must read 8 bytes per pixel, where a
    // widened image has 16.
    if (!image->mIsImage)
        return CL_INVALID_MEM_OBJECT;
    const Answer answer{room, value, size};
    switch (name) {
    case CL_IMAGE_FORMAT:
        return answer.Value<cl_image_format>(image->mFormat);
    case CL_IMAGE_ELEMENT_SIZE:
        return answer.Value<size_t>(PixelSize(image->mFormat));
    case CL_IMAGE_ROW_PITCH:
        return answer.Value<size_t>(image->mShape.image_row_pitch);
    case CL_IMAGE_BUFFER:
        return answer.Value<cl_mem>(image->mShape.buffer);
    default:
        return GetRuntime().clGetImageInfo(handle, name, room, value, size);
    }
}

cl_int EnqueueReadImage(Call& call, cl_command_queue queue, cl_mem handle, cl_bool blocking, const size_t* origin,
                        const size_t* region, size_t rowPitch, size_t slicePitch, void* pixels, cl_uint waitCount,
                        const cl_event* waitList, cl_event* event)
{
    const auto image = call.Use<Memory>(handle);
    if (!image->mIsImage || !region || !pixels)
        return CL_INVALID_VALUE;
    // Enqueued before the read, so that the read finds what kernels have written to the buffer.
    if (image->mParent)
        RefreshImage(queue, *image, waitCount, waitList);
    const auto read = GetRuntime().clEnqueueReadImage;
    if (!IsWidened(image->mFormat))
        return read(queue, handle, blocking, origin, region, rowPitch, slicePitch, pixels, waitCount, waitList, event);

    const size_t pixelSize = PixelSize(image->mFormat);
    std::vector<std::byte> wide(TightSize(RuntimeFormat(image->mFormat), image->mShape));
    // Blocks even if the application did not ask for it, since `wide` is local and is narrowed
    // right below. The event is therefore complete when the call returns. Pitches of 0 pack the
    // region tightly, which the index below counts on.
    Check(read(queue, handle, CL_TRUE, origin, region, 0, 0, wide.data(), waitCount, waitList, event));
    rowPitch = rowPitch ? rowPitch : region[0] * pixelSize;
    slicePitch = slicePitch ? slicePitch : region[1] * rowPitch;
    for (size_t y = 0; y < region[1] * region[2]; ++y) {
        // `y` runs through the rows of all slices: with 2 rows per slice, y = 3 is row 1 of slice
        // 1. A region without rows never gets here, so nothing is divided by 0.
        std::byte* row = static_cast<std::byte*>(pixels) + y / region[1] * slicePitch + y % region[1] * rowPitch;
        // Keeps the first half of each wide pixel, red and green. With 8-bit channels, pixel 5
        // starts at byte 5 * 2 * 2 = 20 and two bytes are copied.
        for (size_t x = 0; x < region[0]; ++x)
            std::memcpy(row + x * pixelSize, &wide[(y * region[0] + x) * 2 * pixelSize], pixelSize);
    }
    return CL_SUCCESS;
}

void CheckTransferable(Memory& memory)
{
    // The runtime would move the pixels of a widened image with four channels, and a transfer to
    // or from an image over a buffer could miss the buffer's bytes.
    if (memory.mIsImage && (memory.mParent || IsWidened(memory.mFormat)))
        throw Misuse{CL_INVALID_OPERATION, "only kernels and clEnqueueReadImage are simulated for this image"};
    CheckNotMapped(memory);
}

void RefreshImage(cl_command_queue queue, const Memory& image, cl_uint waitCount, const cl_event* waitList)
{
    const Runtime& runtime = GetRuntime();
    const cl_image_desc& shape = image.mShape;
    if (IsWidened(image.mFormat)) {
        Widening job{image.mParent->mStorage, image.mStorage, shape, BitsOfOne(image.mFormat)};
        const size_t channelSize = ChannelSize(image.mFormat);
        const auto widen = channelSize == 1 ? Widen<uint16_t> : channelSize == 2 ? Widen<uint32_t> : Widen<uint64_t>;
        // The runtime copies `job` while enqueuing, so the local may go out of scope before the
        // widening runs. The wait list is the application's, so the buffer is not read before the
        // commands named there have finished.
        Check(runtime.clEnqueueNativeKernel(queue, widen, &job, sizeof job, 0, nullptr, nullptr, waitCount, waitList,
                                            nullptr));
    } else if (runtime.mIsOclgrind) {
        const std::array<size_t, 3> row{shape.image_width, 1, 1};
        // Copied row by row because a copy from a buffer takes its rows as tightly packed, whereas
        // here they lie a row pitch apart.
        for (size_t y = 0; y < shape.image_height; ++y) {
            const std::array<size_t, 3> origin{0, y, 0};
            Check(runtime.clEnqueueCopyBufferToImage(queue, shape.buffer, image.mHandle, y * shape.image_row_pitch,
                                                     origin.data(), row.data(), waitCount, waitList, nullptr));
        }
    }
}

} // namespace OpenCLSimulator
