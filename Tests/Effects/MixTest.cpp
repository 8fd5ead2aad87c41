// Cross dissolve and accumulate.
#include "PixelCases.h"

#include <deque>

namespace ZV::Testing {
namespace {

class Mixing : public DeviceTest
{
protected:
    Picture Dissolve(const Picture& first, const Picture& second, float amount, bool linear, PixelFormat format)
    {
        const DevicePicture a(mDevice, first, format, 1);
        const DevicePicture b(mDevice, second, format, 2);
        // A value that no expected result contains, so that a pixel left unwritten shows up.
        const DevicePicture out(mDevice, Picture(first.mWidth, first.mHeight, {9, 9, 9, 9}), format, 3);
        EXPECT_EQ(CrossDissolve(mDevice, a.Get(), b.Get(), out.Get(), a.RowBytes(), b.RowBytes(), out.RowBytes(),
                                format, first.mWidth, first.mHeight, amount, linear),
                  kResult_Success);
        return out.Read();
    }
};

TEST_F(Mixing, DissolveWeighsColoursByAlpha)
{
    // The amount is the share of the first picture. In the fourth case alpha is 0.5 * 1 + 0.5 *
    // 0.5 = 0.75, and red is 0.5 * 1 * 0.9 / 0.75 = 0.6. The fifth shows that alpha above 1 is not
    // clamped: 0.5 * 2 + 0.5 * 1 = 1.5.
    const struct
    {
        Pixel mFirst;
        Pixel mSecond;
        // At 0.000005 and 0.999995 the dissolve already counts as finished. Weighing by alpha
        // would otherwise lose the colour of the fully transparent picture.
        float mAmount;
        Pixel mExpected;
    } cases[] = {
        {{1, 0, 0.2f, 1}, {0, 1, 0.6f, 1}, 0.25f, {0.25f, 0.75f, 0.5f, 1}},
        {{1, 1, 1, 0}, {0.2f, 0.4f, 0.6f, 1}, 0.25f, {0.2f, 0.4f, 0.6f, 0.75f}},
        {{0.2f, 0.4f, 0.6f, 1}, {1, 1, 1, 0}, 0.25f, {0.2f, 0.4f, 0.6f, 0.25f}},
        {{0.9f, 0, 0.3f, 1}, {0, 0.9f, 0.3f, 0.5f}, 0.5f, {0.6f, 0.3f, 0.3f, 0.75f}},
        {{1, 1, 1, 2}, {0, 0, 0, 1}, 0.5f, {0.666667f, 0.666667f, 0.666667f, 1.5f}},
        // The ends are copies, which keep even a colour that cannot be seen.
        {{1, 1, 1, 1}, {0.2f, 0.4f, 0.6f, 0}, 0.000005f, {0.2f, 0.4f, 0.6f, 0}},
        {{0.2f, 0.4f, 0.6f, 0}, {1, 1, 1, 1}, 0.999995f, {0.2f, 0.4f, 0.6f, 0}},
    };
    for (const auto format : kFloatAndHalf) {
        for (const auto& test : cases)
            EXPECT_TRUE(PicturesMatch(Dissolve({1, 2, test.mFirst}, {1, 2, test.mSecond}, test.mAmount, false, format),
                                      {1, 2, test.mExpected}, Tolerance(format)));
    }
}

TEST_F(Mixing, DissolveWorksInLinearLight)
{
    const Picture first = WideNoise(1);
    const Picture second = WideNoise(2);
    const Picture expected(kWidth, kHeight, [&](int x, int y) {
        // The second picture gets what the first leaves, 1 - 0.3.
        return LinearSum({{first.At(x, y), 0.3}, {second.At(x, y), 0.7}});
    });
    for (const auto format : kFloatAndHalf)
        EXPECT_TRUE(PicturesMatch(Dissolve(first, second, 0.3f, true, format), expected, Tolerance(format)));
}

// Each picture starts two pixels into its buffer, and the destination is the last source.
TEST_F(Mixing, AccumulateAddsAnyNumberOfSources)
{
    constexpr int kSkipped = 2;
    constexpr int kRows = 3;
    // The number of sources, and the weight they would have together if the odd ones were not
    // halved below.
    const std::pair<int, float> cases[] = {{1, 1}, {3, 3}, {10, 1}, {11, 1}, {19, 1}, {20, 2}, {32, 1}};
    for (const auto format : kFloatAndHalf) {
        for (const auto& [count, totalWeight] : cases) {
            std::vector<Picture> pictures;
            // A deque does not move its elements when it grows at the end, so the handles already
            // collected in the list of sources stay good.
            std::deque<DevicePicture> buffers;
            std::vector<const void*> sources;
            std::vector<float> weights;
            for (int i = 0; i < count; ++i) {
                pictures.push_back(Picture::Noise(kSkipped + kWidth, kRows, i));
                sources.push_back(buffers.emplace_back(mDevice, pictures.back(), format).Get());
                // Odd sources weigh half as much as even ones, so a weight applied to the wrong
                // source changes the sum. Three sources with a total of 3 get 1, 0.5 and 1.
                weights.push_back(totalWeight / static_cast<float>(count) * (i % 2 ? 0.5f : 1.0f));
            }
            const Picture expected(kSkipped + kWidth, kRows, [&](int x, int y) {
                std::vector<std::pair<Pixel, double>> terms(pictures.size());
                for (size_t i = 0; i < terms.size(); ++i)
                    terms[i] = {pictures[i].At(x, y), weights[i]};
                // The two columns before the offset are not part of the job and must keep what the
                // last source held, since its buffer is also the destination.
                return x < kSkipped ? pictures.back().At(x, y) : LinearSum(terms);
            });

            // Being a source too, this buffer has to be read before the sum replaces its contents.
            const DevicePicture& out = buffers.back();
            ASSERT_EQ(Accumulate(mDevice, sources.data(), weights.data(), count, out.Get(), out.RowBytes(),
                                 kSkipped * format.BytesPerPixel(), format, kWidth, kRows),
                      kResult_Success);
            EXPECT_TRUE(PicturesMatch(out.Read(), expected, Tolerance(format))) << count << " sources";
        }
    }
}

// Half floats round toward zero when they are stored, so a sum that went through them after every ten sources would
// darken a little more with each.
TEST_F(Mixing, AccumulateManySourcesWithoutDrift)
{
    constexpr int kRows = 2;
    // The one rounding of the result toward zero comes to half a step on average, for values between 0.5 and 1.
    constexpr double kHalfStep = 1.0 / 2048;
    const std::pair<PixelFormat, double> formats[] = {{kFloat, 1e-5}, {kHalf, kHalfStep}};
    for (const auto& [format, allowedDrift] : formats) {
        for (const int count : {100, 300}) {
            std::vector<Picture> pictures;
            std::deque<DevicePicture> buffers;
            std::vector<const void*> sources;
            // Equal weights that add up to 1, so the result is the mean and stays in the range of
            // the sources.
            const std::vector<float> weights(count, 1.0f / static_cast<float>(count));
            for (int i = 0; i < count; ++i) {
                pictures.push_back(Picture::Noise(kWidth, kRows, i));
                sources.push_back(buffers.emplace_back(mDevice, pictures.back(), format).Get());
            }
            // Unlike in the test above, the destination is a buffer of its own.
            const DevicePicture out(mDevice, Picture(kWidth, kRows), format);
            ASSERT_EQ(Accumulate(mDevice, sources.data(), weights.data(), count, out.Get(), out.RowBytes(), 0, format,
                                 kWidth, kRows),
                      kResult_Success);
            const Picture expected(kWidth, kRows, [&](int x, int y) {
                std::vector<std::pair<Pixel, double>> terms(pictures.size());
                for (size_t i = 0; i < terms.size(); ++i)
                    terms[i] = {pictures[i].At(x, y), weights[i]};
                return LinearSum(terms);
            });
            const Picture actual = out.Read();

            // The differences are added with their signs. Errors that go either way cancel out,
            // while a steady darkening remains, however small it is for a single pixel.
            double drift = 0;
            for (size_t i = 0; i < actual.mPixels.size(); ++i) {
                for (size_t c = 0; c < 4; ++c)
                    drift += static_cast<double>(actual.mPixels[i][c]) - static_cast<double>(expected.mPixels[i][c]);
            }
            drift /= static_cast<double>(actual.mPixels.size() * 4);
            EXPECT_LT(std::abs(drift), allowedDrift) << count << " sources in " << format.BitsPerChannel();
            // The mean could hide large errors of opposite sign, so the pixels are compared one by
            // one as well.
            EXPECT_TRUE(PicturesMatch(actual, expected, Tolerance(format))) << count << " sources";
        }
    }
}

TEST_F(Mixing, RefusesBadInputAndWritesNothing)
{
    const DeviceBuffer out(mDevice, 4 * 4 * 16);
    const DevicePicture source(mDevice, Picture::Noise(4, 4));
    const void* sources[] = {source.Get(), source.Get()};
    // The infinite weight belongs to the second source and comes into play only when the count is
    // 2. The other calls have a finite weight and must fail for their own reason.
    const float weights[] = {1, INFINITY};
    const auto accumulate = [&](const void** list, int count, int rowBytes, int offset) {
        return Accumulate(mDevice, list, weights, count, out.Get(), rowBytes, offset, kFloat, 4, 4);
    };
    const auto dissolve = [&](const void* second, float amount) {
        return CrossDissolve(mDevice, source.Get(), second, out.Get(), 64, 64, 64, kFloat, 4, 4, amount, false);
    };
    // The calls run while this list is built, and the results are checked afterwards. Having no
    // sources is no error: the call succeeds, and the check at the end shows that it does not
    // clear the destination either.
    ExpectResults({
        {"no sources", accumulate(sources, 0, 64, 0), kResult_Success},
        {"no list", accumulate(nullptr, 1, 64, 0), kResult_Failure},
        {"infinite weight", accumulate(sources, 2, 64, 0), kResult_Failure},
        {"short pitch", accumulate(sources, 1, 48, 0), kResult_Failure},
        {"negative offset", accumulate(sources, 1, 64, -16), kResult_Failure},
        {"no second picture", dissolve(nullptr, 0.5f), kResult_Failure},
        {"amount is no number", dissolve(out.Get(), NAN), kResult_Failure},
    });
    EXPECT_TRUE(out.IsUntouched());
}

} // namespace
} // namespace ZV::Testing
