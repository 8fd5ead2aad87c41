/*
 * Checks the copies between device buffers, and from buffers to OpenCL images, by their exact
 * results. A test fills a source with noise or known bytes, runs a copy and compares what it reads
 * back with an expectation worked out on the host. Where stray writes matter, the destination
 * starts with another picture or a filler byte, so that they show. Images are read back through
 * OpenCL itself, by clEnqueueReadImage or a kernel launched by hand.
 */
#include "Drivers/LibraryNames.h"
#include "Drivers/OpenCL.h"
#include "Fixtures.h"
#include "Picture.h"
#include "Support/PixelFormats.h"

#include <moxcore/DynamicLibrary.h>
#include <moxmediatypes/PixelFormats.h>

#include <algorithm>
#include <functional>
#include <numeric>

namespace ZV::Testing {
namespace {

using Copies = DeviceTest;
using namespace moxmediatypes;

// Starts at 1 and wraps to 0 after 255, so Counting(256) ends in 0.
std::vector<uint8_t> Counting(size_t count)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t{1});
    return bytes;
}

// The first picture is a copy, so source may be the very picture passed in: pixels are read from
// the original, which gives the right answer for rectangles that overlap.
Picture WithRect(Picture picture, const Picture& source, CPoint from, CPoint to, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.At(to.mX + x, to.mY + y) = source.At(from.mX + x, from.mY + y);
    }
    return picture;
}

std::vector<uint8_t> ReadImage(const Device& device, void* image, size_t width, size_t height, size_t texelBytes)
{
    const auto read =
        moxcore::utility::DynamicLibrary(kOpenCLLibraryName).Find<decltype(&clEnqueueReadImage)>("clEnqueueReadImage");
    const size_t origin[3] = {};
    const size_t region[3] = {width, height, 1};
    std::vector<uint8_t> bytes(width * height * texelBytes);
    // A row pitch of 0 stands for tightly packed rows, and CL_TRUE waits for the read, so bytes is
    // complete on return.
    EXPECT_EQ(read(static_cast<cl_command_queue>(device.GetCommandQueue()->GetHandle()), ToMemObject(image), CL_TRUE,
                   origin, region, 0, 0, bytes.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    return bytes;
}

TEST_F(Copies, MovePicturesAndRectanglesBetweenPitches)
{
    const Picture picture = Picture::Noise(67, 19, 1);
    const Picture background = Picture::Noise(67, 19, 2);
    for (const auto format : kFloatAndHalf) {
        const DevicePicture source(mDevice, picture, format, 1);
        const DevicePicture whole(mDevice, background, format, 4);
        EXPECT_EQ(
            FastDeviceMemcpy2D(mDevice, source.Get(), source.RowBytes(), whole.Get(), whole.RowBytes(), format, 67, 19),
            kResult_Success);
        EXPECT_TRUE(PicturesMatch(whole.Read(), picture));

        const DevicePicture rect(mDevice, background, format);
        // The rectangle reaches the source's right edge, 2 + 65 = 67, and the destination's bottom
        // edge, 2 + 17 = 19. The rest of the background must stay.
        EXPECT_EQ(DeviceCopyRect(mDevice, source.Get(), source.RowBytes(), rect.Get(), rect.RowBytes(), format, 2, 1, 1,
                                 2, 65, 17),
                  kResult_Success);
        EXPECT_TRUE(PicturesMatch(rect.Read(), WithRect(background, picture, {2, 1}, {1, 2}, 65, 17)));

        // Offsets count in whole 16 bytes.
        const int pixels = 16 / format.BytesPerPixel();
        const DevicePicture shifted(mDevice, background, format);
        // The offset of 24 bytes is cut to 16, and 48 stays 48. In half floats, at 8 bytes a
        // pixel, that is from x = 2 to x = 6; in floats, at 16, from 1 to 3.
        EXPECT_EQ(FastDeviceMemcpy2DWithOffsets(mDevice, source.Get(), source.RowBytes(), 24, shifted.Get(),
                                                shifted.RowBytes(), 48, format, 5, 3),
                  kResult_Success);
        EXPECT_TRUE(PicturesMatch(shifted.Read(), WithRect(background, picture, {pixels, 0}, {3 * pixels, 0}, 5, 3)));
    }
}

TEST_F(Copies, WorkWithinOneBufferWhereTheyOverlap)
{
    const Picture picture = Picture::Noise(20, 18);
    for (const auto format : kFloatAndHalf) {
        // Down and to the right, up and to the left, and onto itself, so that neither a copy from
        // the front nor one from the back could get by without regard for the overlap. Two pixels
        // of half floats are 16 bytes, the step in which offsets count.
        for (const auto& [from, to] : {std::pair<CPoint, CPoint>{{0, 0}, {2, 1}}, {{2, 1}, {0, 0}}, {{2, 1}, {2, 1}}}) {
            const Picture expected = WithRect(picture, picture, from, to, 18, 17);
            const DevicePicture rect(mDevice, picture, format);
            const int rowBytes = rect.RowBytes();
            EXPECT_EQ(DeviceCopyRect(mDevice, rect.Get(), rowBytes, rect.Get(), rowBytes, format, from.mX, from.mY,
                                     to.mX, to.mY, 18, 17),
                      kResult_Success);
            EXPECT_TRUE(PicturesMatch(rect.Read(), expected));

            const auto offset = [&](CPoint point) { return point.mY * rowBytes + point.mX * format.BytesPerPixel(); };
            const DevicePicture whole(mDevice, picture, format);
            EXPECT_EQ(FastDeviceMemcpy2DWithOffsets(mDevice, whole.Get(), rowBytes, offset(from), whole.Get(), rowBytes,
                                                    offset(to), format, 18, 17),
                      kResult_Success);
            EXPECT_TRUE(PicturesMatch(whole.Read(), expected));
        }
    }
}

TEST_F(Copies, OfOtherPackedFormatsMoveTheBytes)
{
    // Bytes in a row of five pixels: 4, 8 and 6 bytes a pixel give 20, 40 and 30. UYVY holds two
    // pixels in 4 bytes, so five need three pairs, 12 bytes.
    const std::pair<PixelFormat, int> cases[] = {{kPixelFormat_BGRA_4444_8u, 20},
                                                 {kPixelFormat_ARGB_4444_15u, 40},
                                                 {kPixelFormat_UYVY_422_8u, 12},
                                                 {kPixelFormat_RGB_444_12u_PQ_709, 30}};
    for (const auto& [format, rowBytes] : cases) {
        const std::vector<uint8_t> bytes = Counting(2 * static_cast<size_t>(rowBytes));
        const DeviceBuffer source(mDevice, bytes);
        // Two rows at a pitch of rowBytes + 3 need the 3 bytes of padding once, since nothing
        // follows the last row. The copy must leave them alone.
        const DeviceBuffer destination(mDevice, bytes.size() + 3);
        EXPECT_EQ(FastDeviceMemcpy2D(mDevice, source.Get(), rowBytes, destination.Get(), rowBytes + 3, format, 5, 2),
                  kResult_Success);
        std::vector<uint8_t> expected = bytes;
        expected.insert(expected.begin() + rowBytes, 3, DeviceBuffer::kUntouched);
        EXPECT_EQ(destination.Read(), expected) << rowBytes;
    }
}

TEST_F(Copies, RefuseBadInputAndWriteNothing)
{
    const DeviceBuffer source(mDevice, Counting(64));
    const DeviceBuffer destination(mDevice, 64);
    void* from = source.Get();
    void* to = destination.Get();
    // Nothing to copy is a success, not an error.
    EXPECT_EQ(FastDeviceMemcpy2D(mDevice, from, 32, to, 32, kFloat, 0, 2), kResult_Success);
    EXPECT_EQ(FastDeviceMemcpy2D({}, from, 32, to, 32, kFloat, 2, 2), kResult_Failure);
    EXPECT_EQ(FastDeviceMemcpy2D(mDevice, nullptr, 32, to, 32, kFloat, 2, 2), kResult_Failure);
    // Two float pixels take 32 bytes, more than a row of 16.
    EXPECT_EQ(FastDeviceMemcpy2D(mDevice, from, 16, to, 32, kFloat, 2, 2), kResult_Failure);
    EXPECT_EQ(FastDeviceMemcpy2D(mDevice, from, 8, to, 7, kPixelFormat_BGRA_4444_8u, 2, 2), kResult_Failure);
    EXPECT_EQ(FastDeviceMemcpy2D(mDevice, from, 32, to, 32, kPixelFormat_GPU_UV_32f, 2, 2), kResult_Unsupported);
    EXPECT_EQ(FastDeviceMemcpy2DWithOffsets(mDevice, from, 32, -16, to, 32, 0, kFloat, 1, 1), kResult_Failure);
    // Two pixels from x = 1 end at 3, and a row of 32 bytes has 2.
    EXPECT_EQ(DeviceCopyRect(mDevice, from, 32, to, 32, kFloat, 0, 0, 1, 0, 2, 2), kResult_Failure);
    EXPECT_EQ(DeviceCopyRect(mDevice, from, 8, to, 8, kPixelFormat_BGRA_4444_8u, 0, 0, 0, 0, 2, 2),
              kResult_Unsupported);
    EXPECT_TRUE(destination.IsUntouched());
}

TEST_F(Copies, RefuseWithinOneBufferWhatTheyRefuseBetweenTwo)
{
    const DeviceBuffer other(mDevice, std::vector<uint8_t>(256, 7));
    const DeviceBuffer buffer(mDevice, Counting(256));
    using Copy = std::function<Result(void* source, void* destination)>;
    const std::pair<const char*, Copy> cases[] = {
        {"ragged rows",
         [&](void* from, void* to) {
             // Two pixels need 32 bytes and 65 are enough, so it is the uneven length that is
             // refused.
             return FastDeviceMemcpy2DWithOffsets(mDevice, from, 65, 0, to, 65, 16, kFloat, 2, 2);
         }},
        {"short rows",
         [&](void* from, void* to) {
             return FastDeviceMemcpy2DWithOffsets(mDevice, from, 16, 0, to, 16, 64, kFloat, 2, 2);
         }},
        {"negative offset",
         [&](void* from, void* to) {
             return FastDeviceMemcpy2DWithOffsets(mDevice, from, 32, 64, to, 32, -16, kFloat, 1, 1);
         }},
        {"rectangle beyond its rows",
         [&](void* from, void* to) { return DeviceCopyRect(mDevice, from, 32, to, 32, kFloat, 0, 0, 1, 0, 2, 2); }},
    };
    for (const auto& [name, copy] : cases) {
        // The result with separate buffers is the measure; the same call within one buffer must
        // then fail in the same way.
        const Result between = copy(other.Get(), buffer.Get());
        EXPECT_NE(between, kResult_Success) << name;
        EXPECT_EQ(copy(buffer.Get(), buffer.Get()), between) << name;
    }
    // This buffer is the destination of each call, so a write by any of them would show here.
    EXPECT_EQ(buffer.Read(), Counting(256));
}

TEST_F(Copies, AreAllThatHalfFloatsGetOnADeviceWithoutThem)
{
    ZV_NEEDS_STEERING();
    Simulation::Set("OPENCL_HALF_FLOATS", 0);
    // The device is made anew with the setting, so the buffers have to come after this.
    Restart();
    const Result expected = IsProfile("amd") ? kResult_Unsupported : kResult_Success;
    const Picture picture = Picture::Noise(3, 2);
    const DevicePicture source(mDevice, picture, kHalf);
    const DevicePicture destination(mDevice, Picture(3, 2), kHalf);
    // Draws with half floats, which the amd profile refuses. Its outcome does not matter to the
    // copy below, which overwrites all 3 x 2 pixels.
    EXPECT_EQ(FillWithOpaqueWhite(mDevice, destination.Get(), 24, kHalf, 0, 0, 3, 2), expected);
    EXPECT_EQ(FastDeviceMemcpy2D(mDevice, source.Get(), 24, destination.Get(), 24, kHalf, 3, 2), kResult_Success);
    EXPECT_TRUE(PicturesMatch(destination.Read(), picture));
}

TEST_F(Copies, ReportWhatTheDriverRefuses)
{
    ZV_NEEDS_STEERING();
    const DeviceBuffer source(mDevice, Counting(16));
    const DeviceBuffer destination(mDevice, 16);
    Simulation::Set("CUDA_FAILURE_RESULT", 2);
    // Strikes while the kernel's arguments are being set, so the copy must give up without a
    // launch.
    Simulation::FailCall(3, Simulation::Failure::kOnce, ByFramework("cuParamSetv", "clSetKernelArg"));
    EXPECT_EQ(FastDeviceMemcpy2D(mDevice, source.Get(), 16, destination.Get(), 16, kFloat, 1, 1), kResult_OutOfMemory);
    EXPECT_EQ(LaunchCount(), 0u);
}

/// Copies an image into a buffer with the kernel that no operation launches, but that hosts can find in the module.
void ReadImageWithKernel(Device& device, void* image, PixelFormat format, void* buffer, int offset, int pitch,
                         bool swap, size_t width, size_t height)
{
    const cl_image_format imageFormat = GetCLImageFormat(format);
    cl_int status = CL_SUCCESS;
    const auto program = static_cast<cl_program>(device.FindModule("Memory"));
    ASSERT_NE(program, nullptr);
    cl_kernel kernel = CL().clCreateKernel(program, "CopyImageToBufferKernel", &status);
    ASSERT_EQ(status, CL_SUCCESS);
    const cl_mem memories[] = {ToMemObject(image), ToMemObject(buffer)};
    // Arguments 2 to 8, after the two memories. The offset counts bytes but the pitch counts
    // texels: a caller passes 3 for rows of three texels whatever their size.
    const cl_int values[] = {offset,
                             pitch,
                             static_cast<cl_int>(imageFormat.image_channel_order),
                             static_cast<cl_int>(imageFormat.image_channel_data_type),
                             swap,
                             static_cast<cl_int>(width),
                             static_cast<cl_int>(height)};
    for (cl_uint i = 0; i < 2; ++i)
        EXPECT_EQ(CL().clSetKernelArg(kernel, i, sizeof(cl_mem), &memories[i]), CL_SUCCESS);
    for (cl_uint i = 0; i < std::size(values); ++i)
        EXPECT_EQ(CL().clSetKernelArg(kernel, i + 2, sizeof(cl_int), &values[i]), CL_SUCCESS);
    const auto queue = static_cast<cl_command_queue>(device.GetCommandQueue()->GetHandle());
    const size_t global[] = {width, height};
    EXPECT_EQ(CL().clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, nullptr, 0, nullptr, nullptr), CL_SUCCESS);
    // Waits, so that the buffer is written when the caller reads it.
    EXPECT_EQ(CL().clFinish(queue), CL_SUCCESS);
    CL().clReleaseKernel(kernel);
}

TEST_F(Copies, ImagesTakeAndGiveEachTexelInItsOwnElements)
{
    const MemoryManagerPtr pool = mDevice->GetDeviceMemoryManager();
    const std::pair<PixelFormat, int> cases[] = {{kPixelFormat_BGRA_4444_8u, 4},
                                                 {kPixelFormat_NV12_FRAME_709, 2},
                                                 {kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601, 1},
                                                 {kHalf, 8},
                                                 {kFloat, 16},
                                                 {kPixelFormat_GPU_UV_32f, 8}};
    for (const auto& [format, texelBytes] : cases) {
        constexpr int kOffset = 16;
        const int rowBytes = 3 * texelBytes;
        // Two rows of three texels, after 16 bytes that must not reach the image: for BGRA with 8
        // bits 16 + 2 * 12 = 40 bytes.
        const std::vector<uint8_t> bytes = Counting(kOffset + 2 * static_cast<size_t>(rowBytes));
        const DeviceBuffer source(mDevice, bytes);
        void* image = pool->Allocate(3, 2, format, nullptr, 0);
        const Result result =
            CopyBufferToImage(mDevice, source.Get(), kOffset, rowBytes, format, image, 3, 2, false, false);
        // CUDA has no image objects, so there the copy must fail. What the pool gave is still
        // freed below.
        EXPECT_EQ(result, IsCUDA() ? kResult_Failure : kResult_Success);
        if (!IsCUDA()) {
            EXPECT_EQ(ReadImage(*mDevice, image, 3, 2, texelBytes), std::vector(bytes.begin() + kOffset, bytes.end()))
                << texelBytes;
            const DeviceBuffer back(mDevice, std::vector<uint8_t>(bytes.size()));
            ReadImageWithKernel(*mDevice, image, format, back.Get(), kOffset, 3, false, 3, 2);
            std::vector<uint8_t> expected = bytes;
            // The buffer starts as zeros and the kernel writes from the offset on, so the first 16
            // bytes stay 0.
            std::fill_n(expected.begin(), kOffset, uint8_t{0});
            EXPECT_EQ(back.Read(), expected) << texelBytes;
            // 18 bytes hold three pixels of 6, so it is the format that is refused and not the
            // row's length.
            EXPECT_EQ(CopyBufferToImage(mDevice, source.Get(), 0, 18, kPixelFormat_RGB_444_12u_HLG, image, 3, 1, false,
                                        false),
                      kResult_Unsupported);
        }
        pool->Free(image, {});
    }
}

TEST_F(Copies, FromAnImageCanSwap)
{
    if (IsCUDA())
        GTEST_SKIP() << "CUDA has no image objects";
    const MemoryManagerPtr pool = mDevice->GetDeviceMemoryManager();
    const DeviceBuffer source(mDevice, std::vector<uint8_t>{10, 20, 30, 40});
    const DeviceBuffer destination(mDevice, 4);
    void* image = pool->Allocate(1, 1, kPixelFormat_BGRA_4444_8u, nullptr, 0);
    // Filled without a swap, so the exchange of the first and third bytes seen below is the
    // kernel's doing: 10, 20, 30, 40 come out as 30, 20, 10, 40.
    ASSERT_EQ(CopyBufferToImage(mDevice, source.Get(), 0, 4, kPixelFormat_BGRA_4444_8u, image, 1, 1, false, false),
              kResult_Success);
    ReadImageWithKernel(*mDevice, image, kPixelFormat_BGRA_4444_8u, destination.Get(), 0, 1, true, 1, 1);
    EXPECT_EQ(destination.Read(), (std::vector<uint8_t>{30, 20, 10, 40}));
    pool->Free(image, {});
}

TEST_F(Copies, ToAnImageCanPremultiplyAndSwap)
{
    const DeviceBuffer source(mDevice, std::vector<uint8_t>{100, 50, 250, 51});
    void* image = mDevice->GetDeviceMemoryManager()->Allocate(1, 1, kPixelFormat_BGRA_4444_8u, nullptr, 0);
    if (CopyBufferToImage(mDevice, source.Get(), 0, 4, kPixelFormat_BGRA_4444_8u, image, 1, 1, true, true) ==
        kResult_Success) {
        // Alpha is 51 of 255, a fifth, so 100, 50 and 250 become 20, 10 and 50. Then the first and
        // third change places, and alpha stays as it is.
        EXPECT_EQ(ReadImage(*mDevice, image, 1, 1, 4), (std::vector<uint8_t>{50, 10, 20, 51}));
    } else {
        // A failure is accepted on CUDA alone.
        EXPECT_TRUE(IsCUDA());
    }
    mDevice->GetDeviceMemoryManager()->Free(image, {});
}

} // namespace
} // namespace ZV::Testing
