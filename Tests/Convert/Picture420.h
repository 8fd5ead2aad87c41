#pragma once

#include "Picture.h"
#include "Support/PixelFormats.h"

#include <Zuraver/CommandQueue.h>
#include <Zuraver/Event.h>
#include <Zuraver/PixelFormatConvert.h>
#include <moxmediatypes/PixelFormatSize.h>

#include <random>

namespace ZV::Testing {

/// A planar 4:2:0 or NV12 picture on the host. It starts as noise.
struct Picture420
{
    Picture420(PixelFormat format, int width, int height)
        : mFormat(format), mWidth(width), mHeight(height), mBytes(moxmediatypes::PixelFormatSize(format, width, height))
    {
        std::generate(mBytes.begin(), mBytes.end(), std::minstd_rand());
    }

    /// Of Y, Cb or Cr, in that plane's own samples.
    uint8_t& At(int plane, int x, int y)
    {
        const bool isInterleaved = plane > 0 && IsNV12Format(mFormat);
        const auto rows = moxmediatypes::GetPlaneLayout(mFormat, mWidth, mHeight)[isInterleaved ? 1 : plane];
        return mBytes.at(rows.mOffset + y * rows.mRowBytes + (isInterleaved ? 2 * x + plane - 1 : x));
    }

    /// From a buffer of exactly the picture's size. The source's pitch and the flip must make no difference.
    Result Convert(const DevicePtr& device, void* destination, int rowBytes, PixelFormat format) const
    {
        const DeviceBuffer source(device, mBytes);
        const Result result = PixelFormatConvert(device, source.Get(), -1, mFormat, destination, rowBytes, format,
                                                 mWidth, mHeight, moxmediatypes::kRenderQuality_High, true, {});
        device->GetCommandQueue()->EnqueueMarker()->Wait();
        return result;
    }

    Picture ToHub(const DevicePtr& device, PixelFormat format = kPixelFormat_GPU_BGRA_4444_32f) const
    {
        const DevicePicture result(device, Picture(mWidth, mHeight), format, 3);
        EXPECT_EQ(Convert(device, result.Get(), result.RowBytes(), format), kResult_Success);
        return result.Read();
    }

    PixelFormat mFormat;
    int mWidth;
    int mHeight;
    std::vector<uint8_t> mBytes;
};

} // namespace ZV::Testing
