#include "Fixtures.h"
#include "Picture420.h"
#include "Zimg.h"

#include <moxmediatypes/PixelFormats.h>

namespace ZV::Testing {
namespace {

using namespace moxmediatypes;

/// zimg is shown each field as a picture of its own.
Picture DecodeWithZimg(Picture420& source, bool isFieldCoded)
{
    const PixelFormat format = source.mFormat;
    const bool isMPEG4 = format.Packing() == kPixelPacking_MPEG4Field || format.Packing() == kPixelPacking_MPEG4Frame;
    const int fields = isFieldCoded ? 2 : 1;
    const int width = source.mWidth;
    const int height = source.mHeight / fields;
    Picture result(width, source.mHeight);
    for (int field = 0; field < fields; ++field) {
        zimg_image_format from = Zimg::YCbCr(width, height, 8, format.IsRec709());
        zimg_image_format to = Zimg::RGB(width, height);
        from.subsample_w = from.subsample_h = 1;
        from.pixel_range = format.IsVideoRange() ? ZIMG_RANGE_LIMITED : ZIMG_RANGE_FULL;
        from.chroma_location = isMPEG4 ? ZIMG_CHROMA_CENTER : ZIMG_CHROMA_LEFT;
        if (isFieldCoded)
            from.field_parity = to.field_parity = field == 0 ? ZIMG_FIELD_TOP : ZIMG_FIELD_BOTTOM;

        Zimg::Image planes(from);
        for (int plane = 0; plane < 3; ++plane) {
            const int step = plane == 0 ? 1 : 2;
            for (int y = 0; y < height / step; ++y) {
                for (int x = 0; x < width / step; ++x)
                    planes.Set(plane, x, y, source.At(plane, x, y * fields + field));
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
            << std::string_view(reinterpret_cast<const char*>(&format.mName), 4) << ", width " << width;
    }
};

TEST_F(Convert420Reference, EveryPlanarFormatAgreesWithZimg)
{
    for (const PixelFormat format : kHostPixelFormats) {
        if (!format.IsPlanar420())
            continue;
        // The planes of the first size must be copied. Those of the second are read in place, some at an offset.
        ExpectAgreement(format, format.IsFieldCoded(), 22, 12);
        ExpectAgreement(format, format.IsFieldCoded(), 128, 8);
    }
}

TEST_F(Convert420Reference, EveryNV12FormatAgreesWithZimg)
{
    if (!IsCUDA())
        GTEST_SKIP() << "Only CUDA converts NV12.";
#define ZV_CHECK(constant, name, properties)                                                                           \
    ExpectAgreement(kPixelFormat_##constant, std::string_view(name).starts_with("nvi"), 38, 20);
    ZV_NV12_FORMATS(ZV_CHECK)
#undef ZV_CHECK
}

} // namespace
} // namespace ZV::Testing
