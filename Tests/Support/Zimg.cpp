/*
 * Converts images between RGB and YCbCr with zimg. RGB and YCbCr describe the formats, Image holds
 * the planes in rows of whole Blocks, and Converter builds a filter graph once and can run it
 * repeatedly. Failures of zimg turn into exceptions in Require.
 */
#include "Zimg.h"

#include <cstdint>
#include <stdexcept>

namespace Zimg {
namespace {

void Require(bool succeeded)
{
    if (succeeded)
        return;
    // zimg keeps its last error per thread, so this has to run on the thread of the failed call,
    // before another zimg call.
    char message[256];
    zimg_get_last_error(message, sizeof(message));
    throw std::runtime_error(message);
}

template <typename Sample>
const Sample* Samples(const Block& row)
{
    return reinterpret_cast<const Sample*>(&row);
}

template <typename Sample>
void Store(Block& row, int x, float value)
{
    // For integer samples the fraction is cut off, so 16.7 is stored as 16. The value must lie
    // within the sample type's range.
    reinterpret_cast<Sample*>(&row)[x] = static_cast<Sample>(value);
}

size_t SampleBytes(const zimg_image_format& format)
{
    return format.pixel_type == ZIMG_PIXEL_BYTE ? 1 : format.pixel_type == ZIMG_PIXEL_WORD ? 2 : 4;
}

} // namespace

zimg_image_format RGB(int width, int height)
{
    zimg_image_format format;
    // Fills in every field, so it has to come before the settings below.
    zimg_image_format_default(&format, ZIMG_API_VERSION);
    format.width = width;
    format.height = height;
    format.pixel_type = ZIMG_PIXEL_FLOAT;
    format.color_family = ZIMG_COLOR_RGB;
    format.matrix_coefficients = ZIMG_MATRIX_RGB;
    return format;
}

zimg_image_format YCbCr(int width, int height, int bits, bool isRec709)
{
    zimg_image_format format = RGB(width, height);
    // 8 bits go into bytes, 10 or 16 into words, and 32 into floats.
    format.pixel_type = bits == 8 ? ZIMG_PIXEL_BYTE : bits <= 16 ? ZIMG_PIXEL_WORD : ZIMG_PIXEL_FLOAT;
    format.depth = bits;
    format.color_family = ZIMG_COLOR_YUV;
    format.matrix_coefficients = isRec709 ? ZIMG_MATRIX_BT709 : ZIMG_MATRIX_BT470_BG;
    format.pixel_range = ZIMG_RANGE_LIMITED;
    format.chroma_location = ZIMG_CHROMA_LEFT;
    return format;
}

// The division rounds down and the 1 makes up for it. If a Block had 32 bytes, 10 floats would
// take 40 / 32 + 1 = 2 Blocks. A row that fits exactly gets a spare one.
Image::Image(const zimg_image_format& format)
    : mFormat(format), mBlocksInRow(format.width * SampleBytes(format) / sizeof(Block) + 1)
{
    // All planes get the full size, chroma included.
    mPlanes.fill(std::vector<Block>(mBlocksInRow * format.height));
}

float Image::Get(int plane, int x, int y) const
{
    // The row is found in Blocks, and `x` then counts samples. Integer samples come back as their
    // code values, such as 235, and not scaled to 1.
    const Block& row = mPlanes[plane][y * mBlocksInRow];
    switch (mFormat.pixel_type) {
    case ZIMG_PIXEL_BYTE:
        return Samples<uint8_t>(row)[x];
    case ZIMG_PIXEL_WORD:
        return Samples<uint16_t>(row)[x];
    default:
        return Samples<float>(row)[x];
    }
}

void Image::Set(int plane, int x, int y, float value)
{
    Block& row = mPlanes[plane][y * mBlocksInRow];
    switch (mFormat.pixel_type) {
    case ZIMG_PIXEL_BYTE:
        return Store<uint8_t>(row, x, value);
    case ZIMG_PIXEL_WORD:
        return Store<uint16_t>(row, x, value);
    default:
        return Store<float>(row, x, value);
    }
}

Converter::Converter(const zimg_image_format& from, const zimg_image_format& to)
    : mGraph(nullptr, zimg_filter_graph_free)
{
    zimg_graph_builder_params parameters;
    zimg_graph_builder_params_default(&parameters, ZIMG_API_VERSION);
    parameters.resample_filter = parameters.resample_filter_uv = ZIMG_RESIZE_BILINEAR;
    // Its fast transfer functions, for its times to be fair.
    parameters.allow_approximate_gamma = 1;
    mGraph.reset(zimg_filter_graph_build(&from, &to, &parameters));
    size_t bytes = 0;
    // A null graph fails the check before its scratch size is asked for.
    Require(mGraph && zimg_filter_graph_get_tmp_size(mGraph.get(), &bytes) == ZIMG_ERROR_SUCCESS);
    mScratch.resize(bytes / sizeof(Block) + 1);
}

// Both images must have the formats that the graph was built for, which is not checked here. The
// scratch memory belongs to the converter, so its runs must not overlap.
void Converter::Run(const Image& source, Image& destination)
{
    const auto stride = [](const Image& image) { return static_cast<ptrdiff_t>(image.mBlocksInRow * sizeof(Block)); };
    zimg_image_buffer_const input{ZIMG_API_VERSION, {}};
    zimg_image_buffer output{ZIMG_API_VERSION, {}};
    for (size_t plane = 0; plane < source.mPlanes.size(); ++plane) {
        // ZIMG_BUFFER_MAX says that the whole plane is in memory, and not a ring of a few rows.
        input.plane[plane] = {source.mPlanes[plane].data(), stride(source), ZIMG_BUFFER_MAX};
        output.plane[plane] = {destination.mPlanes[plane].data(), stride(destination), ZIMG_BUFFER_MAX};
    }
    Require(zimg_filter_graph_process(mGraph.get(), &input, &output, mScratch.data(), nullptr, nullptr, nullptr,
                                      nullptr) == ZIMG_ERROR_SUCCESS);
}

Image Convert(const Image& source, const zimg_image_format& to)
{
    Image result(to);
    // Builds a new graph on each call; keep a Converter to run the same conversion often.
    Converter(source.Format(), to).Run(source, result);
    return result;
}

} // namespace Zimg
