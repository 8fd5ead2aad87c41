#include "Fixtures.h"
#include "Picture420.h"
#include "Zimg.h"

#include <moxmediatypes/PixelFormats.h>

#include <algorithm>
#include <utility>

namespace ZV::Testing {
namespace {

using namespace moxmediatypes;

/// zimg is shown each field as a picture of its own, made even in size so that its chroma planes hold every sample of
/// the source's. What the padding adds repeats the last luma column and line, and the last chroma row of a field whose
/// chroma falls a row short.
Picture DecodeWithZimg(Picture420& source, bool isFieldCoded)
{
    const PixelFormat format = source.mFormat;
    const bool isMPEG4 = format.Packing() == kPixelPacking_MPEG4Field || format.Packing() == kPixelPacking_MPEG4Frame;
    const int fields = isFieldCoded ? 2 : 1;
    const int width = source.mWidth;
    const int evenWidth = width + width % 2;
    const int chromaRows = static_cast<int>(GetPlaneLayout(format, width, source.mHeight)[1].mRows);
    Picture result(width, source.mHeight);
    for (int field = 0; field < fields; ++field) {
        // A field's lines and chroma rows are those of the picture from its first on, every `fields`-th.
        const auto ofField = [&](int count) { return (count - field + fields - 1) / fields; };
        const int height = ofField(source.mHeight);
        const int evenHeight = height + height % 2;
        const int rowsOfField[] = {height, ofField(chromaRows), ofField(chromaRows)};
        zimg_image_format from = Zimg::YCbCr(evenWidth, evenHeight, 8, format.IsRec709());
        zimg_image_format to = Zimg::RGB(evenWidth, evenHeight);
        from.subsample_w = from.subsample_h = 1;
        from.pixel_range = format.IsVideoRange() ? ZIMG_RANGE_LIMITED : ZIMG_RANGE_FULL;
        from.chroma_location = isMPEG4 ? ZIMG_CHROMA_CENTER : ZIMG_CHROMA_LEFT;
        if (isFieldCoded)
            from.field_parity = to.field_parity = field == 0 ? ZIMG_FIELD_TOP : ZIMG_FIELD_BOTTOM;

        Zimg::Image planes(from);
        for (int plane = 0; plane < 3; ++plane) {
            const int step = plane == 0 ? 1 : 2;
            for (int y = 0; y < evenHeight / step; ++y) {
                for (int x = 0; x < evenWidth / step; ++x) {
                    const int row = std::min(y, rowsOfField[plane] - 1) * fields + field;
                    planes.Set(plane, x, y, source.At(plane, std::min(x, (width - 1) / step), row));
                }
            }
        }
        const Zimg::Image rgb = Zimg::Convert(planes, to);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                result.At(x, y * fields + field) = {rgb.Get(2, x, y), rgb.Get(1, x, y), rgb.Get(0, x, y), 1};
        }
    }
    return result;
}

class Convert420Reference : public DeviceTest
{
protected:
    void ExpectAgreement(PixelFormat format, bool isFieldCoded, int width, int height)
    {
        Picture420 source(format, width, height);
        EXPECT_TRUE(PicturesMatch(source.ToHub(mDevice), DecodeWithZimg(source, isFieldCoded),
                                  format.IsVideoRange() ? 1e-3f : 5e-3f))
            << std::string_view(reinterpret_cast<const char*>(&format.mName), 4) << ", " << width << " x " << height;
    }
};

TEST_F(Convert420Reference, EveryPlanarFormatAgreesWithZimg)
{
    for (const PixelFormat format : kHostPixelFormats) {
        if (!format.IsPlanar420())
            continue;
        // An odd width or height gives the chroma planes a last sample of their own, and a height that is not a
        // multiple of 4 gives the upper field's chroma a last row of its own. The planes of the first sizes must be
        // copied. Those of the last two are read in place, some at an offset; at 256 x 10 a field's view of a plane
        // with an odd number of rows is too.
        for (const auto& [width, height] : {std::pair{22, 12}, {21, 12}, {22, 11}, {21, 11}, {22, 10}, {21, 9}, {1, 3}})
            ExpectAgreement(format, format.IsFieldCoded(), width, height);
        ExpectAgreement(format, format.IsFieldCoded(), 128, 8);
        ExpectAgreement(format, format.IsFieldCoded(), 256, 10);
    }
}

TEST_F(Convert420Reference, EveryNV12FormatAgreesWithZimg)
{
    if (!IsCUDA())
        GTEST_SKIP() << "Only CUDA converts NV12.";
#define ZV_CHECK(constant, name, properties)                                                                           \
    for (const auto& [width, height] : {std::pair{38, 20}, {37, 19}, {38, 18}})                                        \
        ExpectAgreement(kPixelFormat_##constant, std::string_view(name).starts_with("nvi"), width, height);
    ZV_NV12_FORMATS(ZV_CHECK)
#undef ZV_CHECK
}

} // namespace
} // namespace ZV::Testing
