// zimg as an independent reference for colour and chroma arithmetic. What fails here throws std::runtime_error.
#pragma once

#include <zimg.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace Zimg {

/// Float R, G and B.
zimg_image_format RGB(int width, int height);

/// Y, Cb and Cr in 4:4:4, with 8 to 16 bits of video range or as 32-bit floats. Once subsampled, chroma is sited left.
zimg_image_format YCbCr(int width, int height, int bits, bool isRec709);

/// zimg wants its memory aligned so.
struct alignas(64) Block
{
    std::byte mBytes[64];
};

/// Three planes, which start as zeros.
class Image
{
public:
    explicit Image(const zimg_image_format& format);

    const zimg_image_format& Format() const { return mFormat; }

    /// The position is in the plane's own samples. An integer sample is its code.
    float Get(int plane, int x, int y) const;
    void Set(int plane, int x, int y, float value);

private:
    friend class Converter;

    zimg_image_format mFormat;
    size_t mBlocksInRow;
    std::array<std::vector<Block>, 3> mPlanes;
};

/// Resamples bilinearly, and does not dither.
class Converter
{
public:
    Converter(const zimg_image_format& from, const zimg_image_format& to);

    void Run(const Image& source, Image& destination);

private:
    std::unique_ptr<zimg_filter_graph, void (*)(zimg_filter_graph*)> mGraph;
    std::vector<Block> mScratch;
};

Image Convert(const Image& source, const zimg_image_format& to);

} // namespace Zimg
